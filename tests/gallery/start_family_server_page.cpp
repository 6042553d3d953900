#include "app/ui/mobile_get_started/auth_view.h"
#include "app/ui/mobile_get_started/family_server_form.h"
#include "app/widget/fields/input_field.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/gallery/start_page_parts.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kStartFamilyServerSize(760, 720);

// The form's stand-ins: a server is taken when the text carries a fingerprint.
FamilyServerForm::Dependencies startFamilyServerForm(std::optional<QString> inUse, bool fromCommandLine) {
    return {.inUse = std::move(inUse),
            .fromCommandLine = fromCommandLine,
            .chosen = [] { return std::optional<QString>(); },
            .chooseServer = [](const QString& pasted) -> platform::Expected<QString> {
                // Looks only for the marker and answers with a fixed address, whatever else was
                // pasted. That is why the sample below can be accepted with a shortened
                // fingerprint, though the error text asks for 64 digits.
                if (pasted.contains(u"#sha256="_s)) return u"192.168.1.20:47620"_s;
                return platform::Error{u"no-fingerprint"_s,
                                       u"The address lacks its certificate's fingerprint (#sha256= and 64 hex "
                                       "digits). Copy it whole."_s};
            },
            .chooseThisComputerOnly = []() -> platform::Expected<void> { return {}; },
            .restart = [] {}};
}

// Takes the gallery's common sign-in dependencies and replaces just the part for the family's
// server.
AuthView::Dependencies startFamilyServerDependencies(std::optional<QString> inUse, bool fromCommandLine) {
    AuthView::Dependencies dependencies = gallery::quietAuthDependencies(u"?code=K3XQ7"_s);
    dependencies.familyServer = startFamilyServerForm(std::move(inUse), fromCommandLine);
    return dependencies;
}

// What is done to the form once the page state is set; None leaves it as it was built.
enum class StartFamilyServerStep { None, Refused, ServerChosen, ThisComputerOnlyChosen };

QWidget* startFamilyServerState(AuthPageState pageState, StartFamilyServerStep step,
                                std::optional<QString> inUse = std::nullopt, bool fromCommandLine = false) {
    auto* page = new AuthView(startFamilyServerDependencies(std::move(inUse), fromCommandLine), false, std::nullopt,
                              std::nullopt);
    page->showStateForGallery(false, pageState, SignUpState::IDLE, std::nullopt, false);
    // Both lookups run for every panel, the plain sign-in one included, so the page has to hold
    // the form and its field in each state shown here.
    auto* form = page->findChild<FamilyServerForm*>();
    auto* field = form->findChild<InputField*>();
    switch (step) {
    case StartFamilyServerStep::None: break;
    case StartFamilyServerStep::Refused:
        // useServer takes no argument, so the text must be in the field first. This one has no
        // fingerprint marker, and chooseServer answers it with an error.
        field->setText(u"wss://192.168.1.20:47620"_s);
        form->useServer();
        break;
    case StartFamilyServerStep::ServerChosen:
        // The marker is present, so chooseServer returns an address and the form can go on to its
        // restart prompt.
        field->setText(u"wss://192.168.1.20:47620#sha256=3f9a…"_s);
        form->useServer();
        break;
    case StartFamilyServerStep::ThisComputerOnlyChosen: form->useThisComputerOnly(); break;
    }
    page->setFixedSize(kStartFamilyServerSize);
    return page;
}

QWidget* buildStartFamilyServerGalleryPage() {
    // The last section starts with a server in use. Its first panel passes true for
    // fromCommandLine, while the second keeps the default false and then goes back to this
    // computer only.
    return gallery::page(
        {gallery::section(
             u"Sign-in page with the family's server link"_s,
             {{u"SIGN_IN"_s, startFamilyServerState(AuthPageState::SIGN_IN, StartFamilyServerStep::None)}}),
         gallery::section(
             u"The family's server"_s,
             {{u"this computer only"_s,
               startFamilyServerState(AuthPageState::FAMILY_SERVER, StartFamilyServerStep::None)},
              {u"refused address"_s,
               startFamilyServerState(AuthPageState::FAMILY_SERVER, StartFamilyServerStep::Refused)},
              {u"server chosen: restart prompt"_s,
               startFamilyServerState(AuthPageState::FAMILY_SERVER, StartFamilyServerStep::ServerChosen)}}),
         gallery::section(
             u"A computer that uses a server"_s,
             {{u"server in use (--server)"_s,
               startFamilyServerState(AuthPageState::FAMILY_SERVER, StartFamilyServerStep::None,
                                      u"192.168.1.20:47620"_s, true)},
              {u"back to this computer only: restart prompt"_s,
               startFamilyServerState(AuthPageState::FAMILY_SERVER, StartFamilyServerStep::ThisComputerOnlyChosen,
                                      u"192.168.1.20:47620"_s)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(start_family_server, buildStartFamilyServerGalleryPage)
