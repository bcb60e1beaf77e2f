/*
 * Tests the first-run onboarding sheet: its progress header, the folder form driven by a fake
 * folder picker, and how importer statuses open, fill and close the sheet. The fixture opens a
 * record store in a temporary directory and builds Library, Librarian, TrackService and Importer
 * on it, then presents the sheet over a shown window. A folder choice is queued as a picker answer
 * before the folder button is clicked. Stored folders and finished runs arrive asynchronously, so
 * tests wait with waitUntil or await. Several tests read geometry and grabbed pixels, so they need
 * shown windows and processed layout events.
 */
#include "Views/Onboarding/OnboardingView.h"

#include "Models/AppState.h"
#include "Models/RecordStore.h"
#include "Services/Importer.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Services/TrackService.h"
#include "Views/Onboarding/OnboardingFormView.h"
#include "Views/Onboarding/OnboardingProgressView.h"
#include "support/ShellSupport.h"
#include "support/TestSupport.h"
#include "support/TrackServiceGate.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace TestSupport;

namespace {

TEST(OnboardingProgressViewTest, ShowsTheReasonOrTheCountsWithABar)
{
    // Before any setState call, the header shows its explanation and keeps the counts and bar
    // hidden.
    OnboardingProgressView header;
    header.show();
    EXPECT_TRUE(header.explanation()->isVisible());
    EXPECT_FALSE(header.progress()->isVisible());

    struct Case
    {
        qint64 files;
        qint64 imported;
        const char* text;
        double fraction;
    };
    const QList<Case> cases = {
        {0, 0, "Imported 0 of 0 files.", 0.0}, // an empty bar, not a busy indicator
        {10, 0, "Imported 0 of 10 files.", 0.0},
        {10, 3, "Imported 3 of 10 files.", 0.3},
        {4512, 4512, "Imported 4512 of 4512 files.", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Passing true for the first argument replaces the explanation with the counts line and
        // the bar, whatever the counts are.
        header.setState(true, c.files, c.imported);
        EXPECT_FALSE(header.explanation()->isVisible());
        EXPECT_TRUE(header.progress()->isVisible());
        EXPECT_EQ(header.countsLabel()->text(), c.text);
        QProgressBar* bar = header.progressBar();
        // A bar whose maximum equals its minimum would show QProgressBar's busy indicator and
        // would divide by zero in the next line, so even 0 of 0 files must get a real range.
        ASSERT_GT(bar->maximum(), bar->minimum());
        // The fill is read as a fraction of whatever range the bar uses: 3 of 10 on a 0 to 10
        // range gives 3/10 = 0.3, and on a 0 to 1000 range it gives 300/1000, which is the same.
        EXPECT_NEAR(double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()), c.fraction, 0.001);
    }
}

class OnboardingViewTest : public ::testing::Test
{
protected:
    ScopedUserDirs dirs;
    QTemporaryDir storeDir;
    // Members are built in declaration order, so the store exists before every service that takes
    // it.
    std::shared_ptr<RecordStore> store = RecordStore::open(storeDir.filePath("library.sqlite3"));
    AppState appState;
    Library library{store};
    Librarian librarian{store, &library, &appState};
    TrackService trackService{store};
    Importer importer{store, &trackService};
    // Each click of a folder button takes the next queued answer, a folder or an error message.
    std::shared_ptr<FakeFolderPicker> picker = std::make_shared<FakeFolderPicker>();
    QWidget window;
    // Declared after window, so the sheet is destroyed before the window it was given.
    std::unique_ptr<OnboardingView> sheet;
    // Counts each emission of the sheet's dismissed signal.
    int dismissals = 0;

    void SetUp() override
    {
        window.show();
        sheet = std::make_unique<OnboardingView>(&importer, &library, &librarian, picker, &window);
        QObject::connect(sheet.get(), &OnboardingView::dismissed, [this] { ++dismissals; });
        sheet->present();
    }

    void chooseFolder(const QString& path)
    {
        // A path with no error is a folder choice; the library stores it asynchronously, hence the
        // wait below. An ASSERT failing here only leaves this helper, not the calling test.
        picker->answers.append({path, std::nullopt});
        sheet->form()->folderButton()->click();
        ASSERT_TRUE(waitUntil([&] { return library.folder() == path; }));
    }
};

// The first folder has accents and a space, and the field must show it exactly as chosen; the
// second choice must replace it in both the field and the store.
TEST_F(OnboardingViewTest, ChoosingAFolderShowsAndStoresItsPlainPath)
{
    QTemporaryDir parent;
    const QString first = parent.filePath("Música Électro");
    const QString second = parent.filePath("second folder");
    QDir().mkpath(first);
    QDir().mkpath(second);
    EXPECT_EQ(sheet->form()->folderField()->text(), "");
    EXPECT_TRUE(sheet->form()->folderField()->isReadOnly());
    chooseFolder(first);
    EXPECT_EQ(sheet->form()->folderField()->text(), first);
    chooseFolder(second);
    EXPECT_EQ(sheet->form()->folderField()->text(), second);
    // getFolder reads the value back from the store rather than from the library's current folder.
    EXPECT_EQ(await(library.getFolder()), second);
}

TEST_F(OnboardingViewTest, PickerOutcomesOtherThanAFolderChangeNothing)
{
    chooseFolder(QDir::tempPath());
    // The error answer must print its message once to standard output; the empty Result after it
    // prints nothing.
    picker->answers.append({std::nullopt, QString("The folder could not be opened.")});
    picker->answers.append(FolderPicker::Result{}); // closed without a choice
    const QStringList lines = stdoutLines([&] {
        sheet->form()->folderButton()->click();
        sheet->form()->folderButton()->click();
    });
    EXPECT_EQ(lines, QStringList({"The folder could not be opened."}));
    // Neither answer touches the folder already chosen, in the field or in the library.
    EXPECT_EQ(sheet->form()->folderField()->text(), QDir::tempPath());
    EXPECT_EQ(library.folder(), QDir::tempPath());
}

TEST_F(OnboardingViewTest, TheSheetCannotBeClosedByTheUser)
{
    // Escape must not close the sheet either.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    // A close from the window system (a title bar's close button).
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::instance()->notify(sheet.get(), &close);
    // The sheet must refuse the window system's close by leaving the event unaccepted.
    EXPECT_FALSE(close.isAccepted());
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(dismissals, 0);
    // The program's own close, as quitting closes every window, is taken.
    EXPECT_TRUE(sheet->close());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(dismissals, 0);
    EXPECT_FALSE(OnboardingView::firstImportDone());
}

TEST_F(OnboardingViewTest, TheSheetKeepsItsSizeCentredOverTheWindow)
{
    // Sends the queued layout requests and then runs the event loop, so sizes and positions are
    // read only after the layout has been redone.
    const auto settle = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    };
    const auto expectCentred = [&] {
        const QPoint offset = sheet->frameGeometry().center() - window.frameGeometry().center();
        // Two pixels of slack allow for rounding when the two frames differ in size by an odd
        // number of pixels.
        EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    };
    // A run on a missing folder ends with the import button enabled again and the error line
    // shown.
    const auto failWith = [&](const QString& folder) {
        await(library.setFolder(folder));
        sheet->startImport();
        ASSERT_TRUE(waitUntil([&] { return sheet->form()->importButton()->isEnabled(); }));
        ASSERT_TRUE(sheet->errorLabel()->isVisible());
    };
    // Eight copies of the 33-character segment plus "/no/such/" and "music" give a path of 278
    // characters, far wider than the sheet.
    const QString longFolder = "/no/such/" + QString("a folder with a rather long name/").repeated(8) + "music";
    settle();
    // Every later state must keep this size, taken while the form is shown.
    const QSize formSize = sheet->size();
    expectCentred();
    // One size through the form, a failed run's line and the counts.
    struct State
    {
        const char* name;
        std::function<void()> enter;
        bool elided; // the line gives up part of its path
    };
    const QList<State> states = {
        {"a failed run", [&] { failWith("/no/such/music"); }, false},
        {"a failed run of a very long folder path", [&] { failWith(longFolder); }, true},
        {"the counts", [&] { sheet->apply(ImporterStatus::started(20000)); }, false},
        {"the counts part-way", [&] { sheet->apply(ImporterStatus::progress(12345)); }, false},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        // States run in order, each starting from the one before, so the counts start from the
        // second failed run.
        state.enter();
        settle();
        EXPECT_EQ(sheet->size(), formSize);
        expectCentred();
        if (state.elided) {
            // The long path gives up its middle; the line keeps both ends and fits.
            const QLabel* line = sheet->errorLabel();
            // The label may wrap, so its lines are joined with spaces before the start and end are
            // checked.
            const QString read = line->text().split('\n').join(' ');
            EXPECT_TRUE(read.startsWith("Import failed: The folder /no/such/")) << read.toStdString();
            EXPECT_TRUE(read.endsWith("/music does not exist.")) << read.toStdString();
            // U+2026 is the ellipsis that stands for the dropped middle of the path.
            EXPECT_TRUE(read.contains(QChar(0x2026)));
            // Each wrapped line must fit the label's inner width.
            for (const QString& part : line->text().split('\n'))
                EXPECT_LE(line->fontMetrics().horizontalAdvance(part), line->contentsRect().width());
        }
    }
    // Following the window when it only moves, and when it only changes size (setGeometry()
    // would report a move with either).
    struct Change
    {
        const char* name;
        void (*apply)(QWidget&);
    };
    const QList<Change> changes = {
        {"moved", [](QWidget& w) { w.move(w.pos() + QPoint(37, 21)); }},
        {"resized", [](QWidget& w) { w.resize(w.size() + QSize(80, 40)); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const QRect before = window.geometry();
        c.apply(window);
        settle();
        // Without a real change in geometry, the centring check would pass trivially.
        ASSERT_NE(window.geometry(), before);
        expectCentred();
    }
    // No title bar buttons: the sheet refuses to close, minimise or maximise.
    const Qt::WindowFlags flags = sheet->windowFlags();
    // CustomizeWindowHint is what lets the button hints below be left out.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));
}

// A failed run's line: only the folder path may give up its middle; the reason reads whole, on
// at most two lines within the room that the sheet keeps for them.
TEST_F(OnboardingViewTest, AFailedRunShowsItsWholeReasonWithinTheSheet)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QSize sheetSize = sheet->size();
    QTemporaryDir parent;
    // Eight 33-character segments plus "music" give a 269-character name.
    const QString longName = QString("a folder with a rather long name/").repeated(8) + "music";
    struct Case
    {
        const char* name;
        QString folder;   // as the error names it
        bool replaced;    // an empty folder takes its place during the run, as an unplugged drive leaves
        QString reason;
        bool shortened;   // the path gives up its middle
        QString stored = {}; // the library folder when not the named one; stored with a trailing slash, as it may be
    };
    const QList<Case> cases = {
        {"short path", "/no/such/music", false, " does not exist.", false},
        {"very long path", "/no/such/" + longName, false, " does not exist.", true},
        {"replaced folder", parent.filePath("The external drive/Music collection of the household"), true,
         " was replaced during the import: its drive may have been removed.", true},
        {"replaced folder inside the library folder",
         parent.filePath("Library/The external drive of the household/Music collection"), true,
         " was replaced during the import: its drive may have been removed.", true, parent.filePath("Library")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString whole = "Import failed: The folder " + c.folder + c.reason;
        // The stored folder always gets a trailing slash, yet the error must name the folder
        // without it; in the last case the library folder is a parent of the folder that the error
        // names.
        await(library.setFolder((c.stored.isEmpty() ? c.folder : c.stored) + "/"));
        std::optional<TrackServiceGate> gate;
        if (c.replaced) {
            // More files than a held run reads ahead, so that some are read after the swap.
            QDir().mkpath(c.folder);
            // With filesReadAhead() + 16 files, at least 16 are still unread when the gate opens
            // after the swap.
            for (int i = 0; i < TrackServiceGate::filesReadAhead() + 16; ++i)
                ASSERT_TRUE(QFile::copy(fixture("no-tags.mp3"), c.folder + QString("/%1.mp3").arg(i)));
            // The gate holds the run until open() is called, giving time to swap the folder.
            gate.emplace(trackService, parent.filePath("gate.mp3"));
        }
        const QStringList lines = stdoutLines([&] {
            sheet->startImport();
            if (c.replaced) {
                // The folder is renamed away and an empty one made in its place only once the run
                // is under way, and the gate opens only after that.
                ASSERT_TRUE(waitUntil([&] { return sheet->importing(); }));
                ASSERT_TRUE(QDir().rename(c.folder, c.folder + "-away") && QDir().mkdir(c.folder));
                gate->open();
            }
            // The import button is enabled again once the run has ended, whether it failed or
            // finished.
            ASSERT_TRUE(waitUntil([&] { return sheet->form()->importButton()->isEnabled(); }));
        });
        // Standard output words the failure as "Import failed with", while the sheet's line uses
        // "Import failed:".
        EXPECT_EQ(lines, QStringList({"Import failed with The folder " + c.folder + c.reason}));

        const QLabel* line = sheet->errorLabel();
        ASSERT_TRUE(line->isVisible());
        const QStringList shown = line->text().split('\n');
        const QString read = shown.join(' ');
        EXPECT_LE(shown.size(), 2) << line->text().toStdString();
        for (const QString& part : shown)
            EXPECT_LE(line->fontMetrics().horizontalAdvance(part), line->contentsRect().width()) << part.toStdString();
        // The whole wrapped text must also fit the label's inner height, not just its width.
        EXPECT_LE(line->fontMetrics().boundingRect(line->contentsRect(), int(line->alignment()), line->text()).height(),
                  line->contentsRect().height());
        // Both ends of the path must survive: for "/no/such/music", left(9) is "/no/such/" and
        // right(5) is "music".
        EXPECT_TRUE(read.startsWith("Import failed: The folder " + c.folder.left(9))) << read.toStdString();
        EXPECT_TRUE(read.endsWith(c.folder.right(5) + c.reason)) << read.toStdString();
        if (c.shortened) {
            EXPECT_TRUE(read.contains(QChar(0x2026))) << read.toStdString();
            // When the path is shortened, the tooltip carries the whole message.
            EXPECT_EQ(line->toolTip(), whole);
        } else {
            EXPECT_EQ(read, whole);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // A failed run's line must not grow the sheet.
        EXPECT_EQ(sheet->size(), sheetSize);
    }
}

TEST_F(OnboardingViewTest, StatusesDriveTheHeaderAndOnlyDoneCloses)
{
    // started(3) switches from the form to the counts at 0 of 3.
    sheet->apply(ImporterStatus::started(3));
    EXPECT_TRUE(sheet->importing());
    EXPECT_FALSE(sheet->form()->isVisible());
    EXPECT_EQ(sheet->header()->countsLabel()->text(), "Imported 0 of 3 files.");
    // Equal counts alone do not end the run; only done() closes the sheet.
    sheet->apply(ImporterStatus::progress(3)); // equal counts while importing: stays open
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->header()->countsLabel()->text(), "Imported 3 of 3 files.");
    sheet->apply(ImporterStatus::done());
    EXPECT_FALSE(sheet->isVisible());
    // done() emits dismissed exactly once, resets both counts to zero and records that a first
    // import has finished.
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(sheet->filesToImport(), 0);
    EXPECT_EQ(sheet->importedFiles(), 0);
    EXPECT_TRUE(OnboardingView::firstImportDone());
}

TEST_F(OnboardingViewTest, AnImportRunClosesTheSheetAndReloadsTheLibrary)
{
    QTemporaryDir music;
    ASSERT_TRUE(copyFixtures({"tagged.mp3", "tagged.ogg", "no-tags.mp3"}, music.path()));
    chooseFolder(music.path());
    sheet->form()->importButton()->click();
    // The button is disabled right after the click, before the run has ended.
    EXPECT_FALSE(sheet->form()->importButton()->isEnabled()); // no second run while one is in flight
    ASSERT_TRUE(waitUntil([&] { return dismissals == 1; }));
    EXPECT_FALSE(sheet->isVisible());
    // The librarian's total reaches 3 only after the library is reloaded from the new run.
    ASSERT_TRUE(waitUntil([&] { return librarian.totalTracks() == 3; }));
}

TEST_F(OnboardingViewTest, AFolderWithoutMusicStillCompletes)
{
    QTemporaryDir empty;
    chooseFolder(empty.path());
    sheet->startImport();
    // A folder with no files still reaches done and dismisses the sheet, leaving no tracks.
    ASSERT_TRUE(waitUntil([&] { return dismissals == 1; }));
    EXPECT_EQ(librarian.totalTracks(), 0);
}

TEST_F(OnboardingViewTest, RunsThatEndWithoutDoneLeaveTheFormUsable)
{
    struct Case
    {
        const char* name;
        QString folder;
        QStringList lines; // on standard output
        QString shown;     // the sheet's line
    };
    // The error of one run stays shown in the sheet until the next attempt.
    const QList<Case> cases = {
        {"missing folder", "/no/such/music", {"Import failed with The folder /no/such/music does not exist."},
         "Import failed: The folder /no/such/music does not exist."},
        {"no folder stored", "", {}, ""},
        {"missing folder again", "/no/such/music", {"Import failed with The folder /no/such/music does not exist."},
         "Import failed: The folder /no/such/music does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        await(library.setFolder(c.folder));
        // Read right after startImport, so it tells whether the previous error was hidden as soon
        // as the new attempt began.
        bool errorShownDuringTheAttempt = true;
        bool ended = false;
        QStringList lines = stdoutLines([&] {
            sheet->startImport();
            errorShownDuringTheAttempt = sheet->errorLabel()->isVisible();
            // The result is kept and asserted outside, because an ASSERT inside the lambda would
            // only leave the lambda.
            ended = waitUntil([&] { return sheet->form()->importButton()->isEnabled(); });
        });
        ASSERT_TRUE(ended);
        EXPECT_FALSE(errorShownDuringTheAttempt);
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(sheet->form()->isVisible());
        EXPECT_FALSE(sheet->importing());
        EXPECT_EQ(dismissals, 0);
        // An attempt with no folder stored prints nothing and leaves the error line hidden.
        EXPECT_EQ(sheet->errorLabel()->isVisible(), !c.lines.isEmpty());
        // Plain text keeps characters in a path from being read as markup.
        EXPECT_EQ(sheet->errorLabel()->textFormat(), Qt::PlainText);
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(sheet->errorLabel()->text().toStdString(), c.shown.toStdString());
        }
    }
}

TEST_F(OnboardingViewTest, OnlyAStoredFolderWithAFinishedImportSkipsTheSheet)
{
    // Before any finished import, the sheet is needed with or without a folder.
    EXPECT_TRUE(OnboardingView::isNeeded(""));
    EXPECT_TRUE(OnboardingView::isNeeded("/music"));
    // A run with zero files that reaches done counts as a finished first import.
    sheet->apply(ImporterStatus::started(0));
    sheet->apply(ImporterStatus::done());
    // An empty folder still needs the sheet; a stored folder now skips it.
    EXPECT_TRUE(OnboardingView::isNeeded(""));
    EXPECT_FALSE(OnboardingView::isNeeded("/music"));
}

// The folder field only shows the path: it looks disabled (no focus, typing or caret, the
// disabled background), and its text stays readable on that background.
TEST_F(OnboardingViewTest, TheFolderFieldLooksDisabledAndStaysReadable)
{
    QTemporaryDir parent;
    const QString path = parent.filePath("Music");
    chooseFolder(path);
    QLineEdit* field = sheet->form()->folderField();
    // The click, the typed text and four presses of Tab must give the field neither focus nor new
    // text.
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, "typed");
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(sheet.get(), Qt::Key_Tab);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), path);

    // The sRGB channel linearisation and weighted sum used for relative luminance, from 0 for
    // black to 1 for white.
    const auto luminance = [](QRgb rgb) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
    };
    const auto contrast = [&](QRgb a, QRgb b) {
        const double la = luminance(a), lb = luminance(b);
        // The ratio runs from 1 for equal colours to (1 + 0.05) / (0 + 0.05) = 21 for white on
        // black.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };

    const QImage image = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The grab is taken at the screen's pixel ratio, so logical coordinates are scaled by it
    // before pixels are read.
    const qreal dpr = image.devicePixelRatio();
    // Inset two pixels to keep the frame out of the sampled area.
    const QRect inside = field->contentsRect().adjusted(2, 2, -2, -2);
    // Pixels left of textEnd may belong to the text; two extra pixels cover glyph overhang.
    const int textEnd = inside.left() + field->fontMetrics().horizontalAdvance(path) + 2;
    // At least ten pixels must lie after the text, or the caret check below would have nothing to
    // read.
    ASSERT_LT(textEnd + 10, inside.right());
    const QRgb background = field->palette().color(QPalette::Disabled, QPalette::Base).rgb();
    // Starts at the lowest possible ratio; the best contrast over the text area is kept.
    double textContrast = 1.0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(int(x * dpr), int(y * dpr));
            if (x < textEnd) {
                textContrast = std::max(textContrast, contrast(pixel, background));
            } else {
                // After the text: the disabled background, and no caret.
                ASSERT_LT(contrast(pixel, background), 1.05) << x << "," << y;
            }
        }
    }
    // At least one text pixel must reach a 4.5:1 contrast against the disabled background.
    EXPECT_GE(textContrast, 4.5);

    // A new palette (a switch to dark colours) is followed.
    QPalette dark = sheet->palette();
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    sheet->setPalette(dark);
    // The field's disabled text colour must take the new palette's Text colour, not keep the old
    // one.
    EXPECT_EQ(field->palette().color(QPalette::Disabled, QPalette::Text), QColor(0xf0, 0xf0, 0xf0));
}

} // namespace
