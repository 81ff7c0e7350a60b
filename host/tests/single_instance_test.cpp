/*
 * One process holds the instance key while a probe program is launched with the same key from
 * another folder. The probe's arguments and working directory come back through the callback given
 * to acquire. The test pumps events until both the handover and the probe's exit are seen, then
 * compares them with what was launched.
 */
#include "single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "test_app.h"

using namespace tw::host::platform;

TEST(SingleInstance, SecondLaunchHandsArgsAndCwdOverAndExitsZero) {
    tw::host::test_support::app_with({});  // the Qt application
    // The process id keeps test processes running side by side from sharing a key.
    const QString key = "tw-test-" + QString::number(QCoreApplication::applicationPid());
    SingleInstanceGuard guard(key);
    std::vector<std::string> got_args;
    std::string got_cwd;
    bool called = false;
    ASSERT_EQ(guard.acquire({"first"}, "/",
                            [&](std::vector<std::string> args, std::string cwd) {
                                got_args = std::move(args);
                                got_cwd = std::move(cwd);
                                called = true;
                            }),
              InstanceRole::Primary);

    QTemporaryDir elsewhere;
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TW_INSTANCE_KEY", key);
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(elsewhere.path());
    second.start(SINGLE_INSTANCE_PROBE, {"tamblewick://open?pack=1"});
    QElapsedTimer timer;
    timer.start();
    // The handover and the exit may come in either order, so both are awaited. After ten seconds
    // the loop gives up and the asserts below fail instead of the test hanging.
    while ((!called || second.state() != QProcess::NotRunning) && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(called);
    ASSERT_EQ(got_args.size(), 2u);
    EXPECT_EQ(got_args[0], SINGLE_INSTANCE_PROBE);
    EXPECT_EQ(got_args[1], "tamblewick://open?pack=1");
    EXPECT_EQ(got_cwd, elsewhere.path().toStdString());
}
