// Single instance per executable file. Copies started from the same file
// take numbered slots, each an flock'ed lock file in the runtime folder, so
// the kernel frees a copy's slot whenever it ends, crash included. A copy
// that finds every slot taken asks the running copy, over a local socket of
// the same name, to show its main window, and ends.
#pragma once

#include <QObject>
#include <QString>

#include <string>

// Emits ShowRequested on the main thread when a refused copy asked this one
// to show its main window (show it, restore it if minimised, bring it to the front).
class TInstanceNotifier : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
signals:
  void ShowRequested();
};
TInstanceNotifier *InstanceNotifier();

// True: MaxInstances copies of this executable run already, the running copy
// was asked to show its window and this one must end (exit code 0, no
// window). False: this copy is counted and may start. Call it after the
// application object exists (the running copy listens on its event loop).
// className, title and handle identify the main window to the request; the
// running copy decides how to show it. Throws std::system_error when the
// runtime folder or a slot file cannot be made.
bool CheckPreviousInstance(const QString &className, const QString &title, quintptr handle, int MaxInstances);

// Release at program end, in every copy: stops listening and frees the slot.
// Runs by itself when the application object is destroyed; may be called
// earlier, more than once.
void ReleasePreviousInstance();

// Pure parts, for tests. The name is derived from the executable's canonical
// path, different for every path; the folder is $XDG_RUNTIME_DIR, else
// /tmp/duradez-<uid> (made 0700 and checked to be ours).
std::string InstanceName(const std::string &canonicalExePath);
std::string InstanceFolder();
