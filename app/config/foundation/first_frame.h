#pragma once

#include <QWidget>

#include <functional>

namespace bryndle {

// Calls `callback` once, on the event loop, after `widget` was first painted. A widget that is
// not visible paints nothing, so then it is called on the next turn of the event loop. Nothing
// is called when the widget is destroyed first.
void runAfterFirstFrame(QWidget* widget, std::function<void()> callback);

}  // namespace bryndle
