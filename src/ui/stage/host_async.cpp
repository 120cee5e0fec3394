#include "ui/stage/host_async.h"

#include "host/host.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

namespace velvane {

void callHostAsync(Host* host, QObject* context, std::string_view name, const nlohmann::json& args,
                   std::function<void(HostReply)> done) {
    if (host == nullptr) {
        done(HostReply::failure("no host"));
        return;
    }
    QPointer<QObject> guard(context);
    auto shared = std::make_shared<std::function<void(HostReply)>>(std::move(done));
    // Posted to the application object, which outlives every view; the guard is read on the window's
    // thread only, where the context can be deleted.
    host->call(name, args, [guard, shared](HostReply reply) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) return; // the application is closing: the answer has nowhere to go
        QMetaObject::invokeMethod(
            app,
            [guard, shared, reply = std::move(reply)]() mutable {
                if (guard) (*shared)(std::move(reply));
            },
            Qt::QueuedConnection);
    });
}

} // namespace velvane
