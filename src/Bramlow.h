#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AppState;
class ArtDealer;
class Discjockey;
class FolderPicker;
class Importer;
class Librarian;
class Library;
class MainView;
class OnboardingView;
class RecordStore;
class SettingsView;
class TrackService;

// The application object: opens the library store, creates every service once in a fixed
// order and owns them for the run, shows the main window, presents the onboarding sheet on a
// first start and starts the reloads of the browser lists when the browser state changes.
class Bramlow : public QObject
{
    Q_OBJECT

public:
    // Opens the store at its place under the user's data folder; a store made afresh there
    // offers the first-run sheet again. Throws StoreError when the store or a service on it
    // cannot be created, or the preferences cannot be written before a store is made; nothing
    // is left running then.
    Bramlow();
    // Builds the services on the given store; the picker serves the onboarding and settings
    // folder choices (a file dialog when none is given).
    explicit Bramlow(std::shared_ptr<RecordStore> store, std::shared_ptr<FolderPicker> picker = {});
    // Shuts down in a fixed order: windows, the audio device, queued import work, then the
    // services in the reverse order of their creation.
    ~Bramlow() override;

    // Shows the main window; its first showing tests the stored folder and starts the first reload.
    void show();
    // Opens the settings window, or raises it when it is open.
    void openSettings();

    AppState* appState() const { return m_appState.get(); }
    Library* library() const { return m_library.get(); }
    Librarian* librarian() const { return m_librarian.get(); }
    Discjockey* dj() const { return m_dj.get(); }
    Importer* importer() const { return m_importer.get(); }
    ArtDealer* artDealer() const { return m_artDealer.get(); }
    MainView* mainView() const { return m_mainView.get(); }
    // The onboarding sheet while it is presented.
    OnboardingView* onboardingView() const;
    SettingsView* settingsView() const;

private:
    void firstShow();
    void presentOnboarding();
    void reload();

    // Declared in creation order, so that they go in the reverse order.
    std::shared_ptr<RecordStore> m_store;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Librarian> m_librarian;
    std::unique_ptr<Discjockey> m_dj;
    std::unique_ptr<TrackService> m_trackService; // reached only through the importer
    std::unique_ptr<Importer> m_importer;
    std::unique_ptr<ArtDealer> m_artDealer;
    std::shared_ptr<FolderPicker> m_picker;

    std::unique_ptr<MainView> m_mainView;
    QPointer<OnboardingView> m_onboarding;
    QPointer<SettingsView> m_settings;
    bool m_shown = false;
};
