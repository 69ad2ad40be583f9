// ShowLyricsPage "Lyrics": the show page's lyrics, holding the user's lyrics display settings
// ("LyricsDisplaySetup") with its state; ShowLyricsModel reads the song's lyrics through the arrangement's
// song time source.
#pragma once

#include "framework/application/components/Component.h"
#include "music/views/lyrics/LyricsDisplayModel.h"

namespace tz {

class LyricsDisplaySetup;
class SongTimeSource;

class ShowLyricsPage : public Component {
public:
    static constexpr const char* kName = "Lyrics";
    static constexpr const char* kSetupName = "LyricsDisplaySetup";

    ShowLyricsPage();
    ShowLyricsPage(const ShowLyricsPage&) = delete;
    ShowLyricsPage& operator=(const ShowLyricsPage&) = delete;
    ~ShowLyricsPage() override;

    /** The children's states (a child without one is left as it is), then the parameters when it has any. */
    bool load(const Storage& storage) override;
    /** The children's states, then the parameters. */
    bool save(const Storage& storage) const override;
};

/** The lyrics display model of the show page: follows the song position and locates on a tap. */
class ShowLyricsModel : public LyricsDisplayModelBase {
public:
    ShowLyricsModel(SongTimeSource& source, LyricsDisplaySetup& setup);
};

/** component's child "Lyrics" and its child "LyricsDisplaySetup"; null when either is missing or of
    another class. */
LyricsDisplaySetup* findLyricsDisplaySetup(const Component* component);

} // namespace tz
