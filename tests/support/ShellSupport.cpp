/*
 * Lets shell tests capture what an action prints to standard output and copy fixtures into a
 * folder.
 */
#include "support/ShellSupport.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

namespace TestSupport {

QStringList stdoutLines(const std::function<void()>& action)
{
    // Flushing first keeps earlier buffered output out of the capture.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    action();
    // Flushing again pushes anything the action left in the stdio buffer into the capture before
    // it is read.
    std::fflush(stdout);
    const QString text = QString::fromStdString(::testing::internal::GetCapturedStdout());
    // Empty lines are dropped, so "a\n\nb\n" gives two lines.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool copyFixtures(const QStringList& names, const QString& folder)
{
    QDir().mkpath(folder);
    // Stops at the first copy that fails, leaving the earlier copies in place; a copy also fails
    // when the target name already exists.
    for (const QString& name : names)
        if (!QFile::copy(fixture(name), QDir(folder).filePath(name)))
            return false;
    return true;
}

} // namespace TestSupport
