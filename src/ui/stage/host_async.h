#pragma once
// A host command answered on the window's thread: the host runs worker commands on its pool and calls
// back there; the reply is posted to the event loop of `context` and dropped if `context` is gone by then.

#include "host/host_reply.h"

#include <QObject>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

namespace velvane {

class Host;

void callHostAsync(Host* host, QObject* context, std::string_view name, const nlohmann::json& args,
                   std::function<void(HostReply)> done);

} // namespace velvane
