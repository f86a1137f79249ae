#pragma once
// The start of every connection to PipeWire that this program makes (camera inputs, the camera
// list, the shared camera output).

#include <pipewire/pipewire.h>

#include <string>

namespace vidorra {

// Initialises the PipeWire library, before any loop is made; the first call does it, later calls
// do nothing. PipeWire's own log stays quiet unless PIPEWIRE_DEBUG asks for it. Any thread.
void InitPipeWireOnce();

// A new context on loop (InitPipeWireOnce first), returned once its data thread is inside its
// loop; nullptr on failure (usually: no PipeWire configuration installed), when the first
// failure of the process is logged as one line and problem (if given) says why.
// PipeWire 0.3.65 loses the stop request of a data thread that has not reached its loop yet, and
// pw_context_destroy then waits for that thread forever; a context that is created and destroyed
// at once (no PipeWire session to connect to) meets that race about once in a few hundred.
// Any thread.
pw_context* NewPipeWireContext(pw_loop* loop, std::string* problem = nullptr);

}  // namespace vidorra
