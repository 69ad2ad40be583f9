// ShowLyricsPage "Lyrics": the show page's lyrics, holding the user's lyrics display settings
// ("LyricsDisplaySetup") with its state; ShowLyricsModel reads the song's lyrics through the arrangement's
// song time source.
#pragma once

#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/controls/core/FormPopup.h"
#include "music/views/lyrics/LyricsDisplayModel.h"

namespace tz {

class LyricsDisplaySetup;
class SongTimeSource;

class ShowLyricsPage : public Component {
public:
    static constexpr const char* kName = "Lyrics";
    static constexpr const char* kSetupName = "LyricsDisplaySetup";

    /** With its child "Options", the popup of the display's options. */
    ShowLyricsPage();
    ShowLyricsPage(const ShowLyricsPage&) = delete;
    ShowLyricsPage& operator=(const ShowLyricsPage&) = delete;
    ~ShowLyricsPage() override;

    /** The children's states (a child without one is left as it is), then the parameters when it has any. */
    bool load(const Storage& storage) override;
    /** The children's states, then the parameters. */
    bool save(const Storage& storage) const override;
    /** "LyricsDisplay": a lyrics view over a ShowLyricsModel of the "ShowUI" parent's song time source and
        the setup; null under another parent, without a source or setup, and for any other name. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
};

/** The popup of the lyrics display's options, "Options" below the page: the form "LyricsOptionsPopup" over
    the page's setup (its sibling), shown at the pointer when "open" is pressed and released. The popup
    stays while the user works in it and closes on a press outside. */
class LyricsOptionsPopup : public FormPopup {
public:
    static constexpr const char* kName = "Options";
    static constexpr const char* kFormName = "LyricsOptionsPopup";

    LyricsOptionsPopup();

    /** The setup the popup's form edits: the sibling "LyricsDisplaySetup"; null without one. */
    LyricsDisplaySetup* getSetup() const;

protected:
    /** The setup. */
    IUnknown* getFormController() override;
};

/** The lyrics display model of the show page: follows the song position and locates on a tap. */
class ShowLyricsModel : public Implements<LyricsDisplayModelBase, ITextModel> {
public:
    ShowLyricsModel(SongTimeSource& source, LyricsDisplaySetup& setup);

    using LyricsDisplayModelBase::getText;
    // ITextModel: the plain text; the host's lyrics are not written from the remote.
    void getText(String& out) const override;
    void setText(const String&) override {}
};

/** component's child "Lyrics" and its child "LyricsDisplaySetup"; null when either is missing or of
    another class. */
LyricsDisplaySetup* findLyricsDisplaySetup(const Component* component);

} // namespace tz
