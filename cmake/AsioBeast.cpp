// Asio's and Beast's non-template code, compiled once here rather than in every
// source that includes them (quiller_asio defines the *_SEPARATE_COMPILATION
// macros for its users, so their headers only declare it).
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
