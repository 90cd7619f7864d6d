// TDemoRoom: the room "duradez --demo" shows. The controller simulator
// duradez-sim runs as a child process on a free loopback port with its demo
// room, and writes settings that bind all 28 roles to it into a temporary
// folder; the panel then runs on those settings instead of the user's own.
// The simulator ends with this object, and with the panel's process even when
// that is killed (the kernel sends it SIGTERM when its parent dies).
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class TDemoRoom {
public:
  TDemoRoom();
  ~TDemoRoom();  // Stop()
  TDemoRoom(const TDemoRoom &) = delete;
  TDemoRoom &operator=(const TDemoRoom &) = delete;

  // Starts the simulator and writes the settings. Needs the application
  // object. False with a sentence in Error when the simulator cannot be found
  // or started, or does not report its port within a few seconds.
  bool Start(QString &Error);
  // Ends the simulator (SIGTERM, then SIGKILL if it does not end); idempotent.
  void Stop();

  // The settings file for the panel (the value for DURADEZ_REGISTRY).
  QString SettingsFile() const;
  // "127.0.0.1:PORT" once started.
  QString Address() const { return fAddress; }
  qint64 SimulatorPid() const;

private:
  QTemporaryDir fDir;
  std::unique_ptr<QProcess> fSim;
  QString fAddress;
};

// The simulator beside this executable, else the one of the build tree this
// executable was built in, else the first on PATH; empty when there is none.
QString FindSimulator();
