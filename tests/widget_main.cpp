// Runs widget tests on a real QApplication under the offscreen platform, with
// a scratch home and configuration folder so that nothing lands in the
// user's own folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  QTemporaryDir scratch;
  if (!scratch.isValid()) return 2;
  const std::string home = scratch.path().toStdString();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
  QDir(scratch.path()).mkpath("runtime");
  QFile::setPermissions(scratch.path() + "/runtime",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
