#pragma once
// The debug log: an always-on, append-only file "havrik-debug.log" in the
// per-user configuration folder, written from any thread. One line per
// entry: "yyyy-MM-dd hh:mm:ss.zzz [thread] source: text", CR LF, UTF-8.
// Nothing here shows anything or lets an error reach the caller.
//
// Callers mask passwords, session keys and access tokens before they pass
// a text: the log writes what it is given.
#include <QString>

#include <atomic>
#include <exception>
#include <mutex>

// Serialises every append, and guards the kept file name. Never destroyed
// before the program ends, so a late caller cannot meet a freed lock.
extern std::mutex DebugLogLock;
// Entries are written only while set (between start-up and end).
extern std::atomic<bool> DebugLogEnabled;

// Start-up, before the first window: enables writing; the file name is
// worked out again on first use.
void DebugLogStart() noexcept;
// Program end, after the windows are gone: no entry is written once this
// returns, later calls are dropped without failing; the file name is
// forgotten (a following start works it out anew).
void DebugLogEnd() noexcept;

// Full path of the file; worked out on first use and kept. Empty when the
// platform names no configuration folder.
QString DebugLogFileName();

// Appends "source: text" as one entry.
void WriteDebugLog(const QString &source, const QString &text) noexcept;

// Appends an exception report as one entry, from inside a handler:
//   EXCEPTION <class>: <message>[ | while: <context>]
//       at   $<throw address>
//         $<frame>            (one line per further frame, innermost first)
// exception may be null (a catch (...) block): "EXCEPTION (no object)".
// An EHavrikError gives its recorded throw address and frames; any other
// exception, and no object, gives the address of the LogException call and
// no frames, since the C++ runtime keeps no stack for them.
void LogException(const QString &source, const QString &context,
                  const std::exception *exception) noexcept;
