#pragma once

// The processes a child started, wherever they went: a child may leave our
// process group and session (setsid), and a daemon that forks twice leaves
// the tree of parents at once, adopted by init. What they keep is their
// environment, which every descendant inherits; so a child is launched with
// a mark of its own in it, and its tree is the processes that carry the mark,
// with everything that descends from them or from the child itself (which
// catches a descendant that cleared its environment while its parents live).
// A process in the middle of an exec shows no environment for a moment; a
// sweep asks again until /proc shows it, so a helper started just before the
// sweep is not missed.
//
// Why not a child subreaper (PR_SET_CHILD_SUBREAPER): it holds for the whole
// process, so every orphan of every child - a browser that xdg-open started,
// the helpers of Qt's and GLib's children - would become ours to reap, and a
// catch-all wait would take exit statuses that QProcess and ChildProcess wait
// for; leaving them would pile up zombies.
//
// Linux only: reads /proc. Safe from any thread.

#include <string>
#include <sys/types.h>

namespace tarn::ProcessTree {

// A fresh "NAME=value" environment entry that marks one tree.
std::string newMark();

// Sends `signal` to every living process of the tree of `root` marked with
// `mark`, apart from `root` itself and the members of its process group when
// `sparingRootGroup` is set (they got the signal already). Each is signalled
// through a pidfd it was checked against, so a number handed on to an
// unrelated process is never hit. Returns how many were signalled.
int signal(pid_t root, const std::string& mark, int signal, bool sparingRootGroup);

// SIGKILL to the whole tree, `root` and its group included, again until no
// living member is left (a member may fork while it is being killed), for at
// most a second.
void kill(pid_t root, const std::string& mark);

} // namespace tarn::ProcessTree
