#include "support/TestChild.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

namespace {
constexpr const char* argumentVariable = "BRAMLOW_CHILD_TEST_ARGUMENT";
}

namespace TestSupport {

std::optional<QString> childArgument()
{
    if (!qEnvironmentVariableIsSet(argumentVariable))
        return std::nullopt;
    return qEnvironmentVariable(argumentVariable);
}

std::unique_ptr<QProcess> startChildTest(const QString& testName, const QString& argument,
                                         std::function<void()> inChild)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(argumentVariable), argument);
    process->setProcessEnvironment(environment);
    if (inChild)
        process->setChildProcessModifier(std::move(inChild));
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=") + testName});
    return process;
}

} // namespace TestSupport
