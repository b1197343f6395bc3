// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/song_choices.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <system_error>

#include "app/song_memory.h"
#include "gui/main_window.h"
#include "gui/messages.h"
#include "gui/option_dialog.h"

namespace qz::gui {

namespace {

/// Lives as a child of the main window and goes with it.
class SongChoicesKeeper final : public QObject {
  public:
    // The keeper's parent is the main window, so Qt deletes it along with that window. Problems
    // the song memory reports are shown as messages over the main window. The lambda uses main_,
    // which is set before memory_ because it is declared first.
    SongChoicesKeeper(TMainform& main, TOption& option, const SettingsPlace& place)
        : QObject(&main),
          main_(main),
          option_(option),
          memory_(place, [this](const std::string& problem) {
              showMessage(&main_, QString::fromStdString(problem));
          }) {
        // The stored choices are read before either connection is made, so the first change of
        // song already finds them.
        memory_.read();
        connect(&main_, &TMainform::songChanged, this, &SongChoicesKeeper::restore);
        connect(&option_, &TOption::performanceChanged, this, &SongChoicesKeeper::remember);
    }

  private:
    /// The song's file as the memory knows it: its path and its size; none when it is gone.
    bool identify(std::string& path, std::uintmax_t& size) const {
        MusicBoxPlayer& player = main_.player();
        if (!player.SongLoaded())
            return false;
        // The path and the file's current size together are the key the memory uses for a song.
        path = player.Song().path;
        std::error_code error;
        // The error_code overload does not throw. A file that is gone or unreadable sets the
        // error, and the song then counts as unknown.
        size = std::filesystem::file_size(path, error);
        return !error;
    }

    void restore() {
        SongChoices choices;
        std::string path;
        std::uintmax_t size = 0;
        // With no song, no readable file or nothing remembered, the default SongChoices go to the
        // dialog, so a new song does not take over the last song's settings.
        if (identify(path, size))
            choices = memory_.recall(path, size).value_or(SongChoices{});
        option_.setTransposeAndSpeed(choices.transpose, choices.speedPercent);
        option_.setRoleChoices(choices.roles);
        // The signal is emitted once, after both setters, so listeners see the whole arrangement
        // at once.
        emit option_.arrangementOptionsChanged();
    }

    void remember() {
        std::string path;
        std::uintmax_t size = 0;
        if (!identify(path, size))
            return;
        // The role choices, transposition and speed are stored exactly as the dialog now holds
        // them, keyed by path and size.
        const PlayOptions options = option_.playOptions();
        memory_.remember(path, size,
                         SongChoices{options.arrangement.roleChoices, options.arrangement.transpose,
                                     options.arrangement.speedPercent});
    }

    TMainform& main_;
    TOption& option_;
    SongMemory memory_;
};

}  // namespace

void keepSongChoices(TMainform& main, TOption& option, const SettingsPlace& place) {
    new SongChoicesKeeper(main, option, place);
}

}  // namespace qz::gui
