#include "ui/qt_platform.h"

#include "host/app_identity.h"

#include <QSettings>

namespace velvane {

namespace {

// QSettings treats "/" and "\" as group separators; "vl:" keys have neither, so they are stored as they are.
QString keyOf(const std::string& key) { return QString::fromStdString(key); }

} // namespace

SettingsPreferences::SettingsPreferences()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Quillfen",
                                            QString::fromUtf8(APP_NAME.data(), APP_NAME.size()))) {}

SettingsPreferences::SettingsPreferences(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

SettingsPreferences::~SettingsPreferences() = default;

std::optional<std::string> SettingsPreferences::read(const std::string& key) {
    const QVariant v = settings_->value(keyOf(key));
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
}

void SettingsPreferences::write(const std::string& key, const std::string& value) {
    settings_->setValue(keyOf(key), QString::fromStdString(value));
}

void SettingsPreferences::remove(const std::string& key) { settings_->remove(keyOf(key)); }

void SettingsPreferences::sync() { settings_->sync(); }

QtOneShotTimer::QtOneShotTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The call may start the timer again, so it runs from a copy.
        auto fire = std::move(onFire_);
        onFire_ = nullptr;
        if (fire) fire();
    });
}

void QtOneShotTimer::start(int delayMs, std::function<void()> onFire) {
    onFire_ = std::move(onFire);
    timer_.start(delayMs);
}

void QtOneShotTimer::cancel() {
    timer_.stop();
    onFire_ = nullptr;
}

} // namespace velvane
