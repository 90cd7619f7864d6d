// Runs a program to its end and collects its exit code and output, for the
// tests that drive our executables as a person would from a terminal.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

struct TProgramRun {
  int Code = -1;  // -1 when the program crashed or did not end in time
  std::string Out, Err;
};

inline TProgramRun RunProgram(const QString &AProgram, const QStringList &AArgs,
                              const QProcessEnvironment &AEnv = QProcessEnvironment::systemEnvironment(),
                              int ATimeoutMs = 60000) {
  QProcess process;
  process.setProcessEnvironment(AEnv);
  process.start(AProgram, AArgs);
  TProgramRun run;
  if (!process.waitForStarted() || !process.waitForFinished(ATimeoutMs)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.Out = process.readAllStandardOutput().toStdString();
  run.Err = process.readAllStandardError().toStdString();
  return run;
}
