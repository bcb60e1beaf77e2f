#include "Bramlow.h"

#include "Lib/Preferences.h"
#include "Lib/WhenReady.h"
#include "Models/AppState.h"
#include "Models/RecordStore.h"
#include "Models/StoreError.h"
#include "Models/StoreLocation.h"
#include "Platform/WindowCloseRequests.h"
#include "Services/ArtDealer.h"
#include "Services/Discjockey.h"
#include "Services/Importer.h"
#include "Services/Librarian.h"
#include "Services/Library.h"
#include "Services/MediaPlayer.h"
#include "Services/TrackService.h"
#include "Views/MainView.h"
#include "Views/Onboarding/FolderPicker.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/QuitAction.h"
#include "Views/Settings/SettingsView.h"

namespace {

// A store made afresh (the first start, or the file has gone since) has had no import: the
// first-run sheet is offered until one is done, whatever an earlier store's run left stored.
// The marker is gone from the disk before the store file is made, so that a start stopped in
// between offers the sheet at the next.
void forgetFirstImport()
{
    const auto settings = Preferences::settings();
    if (!settings->contains(OnboardingView::FirstImportDoneKey))
        return;
    settings->remove(OnboardingView::FirstImportDoneKey);
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw StoreError(QStringLiteral("The preferences file %1 could not be written").arg(Preferences::filePath()));
}

} // namespace

Bramlow::Bramlow() : Bramlow(RecordStore::open(StoreLocation::storeFilePath(), forgetFirstImport))
{
}

Bramlow::Bramlow(std::shared_ptr<RecordStore> store, std::shared_ptr<FolderPicker> picker)
    : m_store(std::move(store)), m_picker(picker ? std::move(picker) : std::make_shared<FolderPicker>())
{
    // Each step may throw StoreError; the members made so far are then destroyed in reverse.
    m_appState = std::make_unique<AppState>();
    m_library = std::make_unique<Library>(m_store);
    m_librarian = std::make_unique<Librarian>(m_store, m_library.get(), m_appState.get());
    m_dj = std::make_unique<Discjockey>(m_librarian.get());
    m_trackService = std::make_unique<TrackService>(m_store);
    m_importer = std::make_unique<Importer>(m_store, m_trackService.get());
    m_artDealer = std::make_unique<ArtDealer>(m_store);

    m_mainView = std::make_unique<MainView>(m_artDealer.get(), m_appState.get(), m_library.get(),
                                            m_librarian.get(), m_dj.get());
    connect(m_mainView.get(), &MainView::firstShown, this, &Bramlow::firstShow);
    connect(m_mainView.get(), &MainView::settingsRequested, this, &Bramlow::openSettings);
    // The main window's close button quits, as it does without the sheet; Qt itself drops the
    // window manager's close request while the sheet blocks the window.
    connect(new WindowCloseRequests(m_mainView.get()), &WindowCloseRequests::requested, this,
            [this] {
                if (m_onboarding && m_onboarding->isVisible())
                    QCoreApplication::quit();
            },
            Qt::QueuedConnection);

    // Reload triggers: the state's setters notify only on a real change of their value.
    connect(m_appState.get(), &AppState::searchTextChanged, this, &Bramlow::reload);
    connect(m_appState.get(), &AppState::sortOrderChanged, this, &Bramlow::reload);
    connect(m_appState.get(), &AppState::selectedAlbumsChanged, this, &Bramlow::reload);
    connect(m_appState.get(), &AppState::selectedArtistsChanged, this, &Bramlow::reload);
    connect(m_appState.get(), &AppState::selectedGenresChanged, this, &Bramlow::reload);
}

Bramlow::~Bramlow()
{
    // Windows first: they hold the services.
    delete m_settings.data();
    delete m_onboarding.data();
    m_mainView.reset();
    // Then the audio device, and the import work still queued (the file being imported is
    // finished and saved; nothing further starts).
    m_dj->player()->terminate();
    m_trackService->stop();
    // The services now go in reverse order of creation (member order).
}

OnboardingView* Bramlow::onboardingView() const
{
    return m_onboarding.data();
}

SettingsView* Bramlow::settingsView() const
{
    return m_settings.data();
}

void Bramlow::show()
{
    m_mainView->show();
}

void Bramlow::firstShow()
{
    if (m_shown)
        return;
    m_shown = true;
    whenReady(m_library->getFolder(), this, [this](const QString& folder) {
        if (OnboardingView::isNeeded(folder))
            presentOnboarding();
    });
    // The selection trigger's run with its initial value: the first reload.
    reload();
}

void Bramlow::presentOnboarding()
{
    if (m_onboarding)
        return;
    m_onboarding = new OnboardingView(m_importer.get(), m_library.get(), m_librarian.get(), m_picker,
                                      m_mainView.get());
    connect(m_onboarding.data(), &OnboardingView::dismissed, m_onboarding.data(), &QObject::deleteLater);
    m_onboarding->present();
}

void Bramlow::openSettings()
{
    if (!m_settings) {
        m_settings = new SettingsView(m_library.get(), m_librarian.get(), m_dj.get(), m_picker, m_mainView.get());
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void Bramlow::reload()
{
    m_librarian->loadLibrary();
}
