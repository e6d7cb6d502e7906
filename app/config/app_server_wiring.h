#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace bryndle {

struct AppContext;

// Builds the file saver and the server service over the context's services, with the
// discovery, hand-over and share-via-link routes beside the receive routes, and connects the
// server's state to the workers. `changeToSendTab` is what a hand-over does once it added
// something to the selection.
void buildServer(std::shared_ptr<AppContext> context, QPointer<QWidget> window,
                 std::function<void()> changeToSendTab);

// Builds the main thread's HTTP clients and the send service over the workers.
void buildSendService(std::shared_ptr<AppContext> context);

}  // namespace bryndle
