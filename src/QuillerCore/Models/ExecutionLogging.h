#pragma once

namespace quiller {

// Whether a send writes its one sanitised line to the application log: the
// user's sends and a collection run's steps do, the load benchmark's sends
// and other sends made for the user's inspection do not.
enum class ExecutionLogging { silent, logged };

} // namespace quiller
