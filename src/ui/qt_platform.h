#pragma once
// The store's platform interfaces on Qt: preferences in QSettings (machine-local, INI, the same "vl:"
// keys) and one-shot timers on the event loop.

#include "model/platform.h"

#include <QString>
#include <QTimer>
#include <memory>

class QSettings;

namespace velvane {

class SettingsPreferences final : public Preferences {
  public:
    // The user's own settings file for the application.
    SettingsPreferences();
    // A given INI file (tests, a portable setup).
    explicit SettingsPreferences(const QString& iniPath);
    ~SettingsPreferences() override;

    [[nodiscard]] std::optional<std::string> read(const std::string& key) override;
    void write(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    // Writes pending values to disk now (they are also written when the object goes away).
    void sync();

  private:
    std::unique_ptr<QSettings> settings_;
};

class QtOneShotTimer final : public OneShotTimer {
  public:
    QtOneShotTimer();
    void start(int delayMs, std::function<void()> onFire) override;
    void cancel() override;
    [[nodiscard]] bool pending() const { return timer_.isActive(); }

  private:
    QTimer timer_;
    std::function<void()> onFire_;
};

} // namespace velvane
