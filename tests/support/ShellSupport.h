#pragma once

#include "Views/Onboarding/FolderPicker.h"

#include <QList>
#include <QString>

#include <functional>

namespace TestSupport {

// A folder picker that answers from a list, one answer per pick, and counts the picks.
class FakeFolderPicker : public FolderPicker
{
public:
    QList<Result> answers;
    int picks = 0;

    void pick(QWidget*, Done done) override
    {
        ++picks;
        done(answers.isEmpty() ? Result{} : answers.takeFirst());
    }
};

// Lines written to standard output while `action` runs.
QStringList stdoutLines(const std::function<void()>& action);

// Copies the named fixtures into the folder; false when one could not be copied.
bool copyFixtures(const QStringList& names, const QString& folder);

} // namespace TestSupport
