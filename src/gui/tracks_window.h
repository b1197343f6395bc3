// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Tracks window: what the box plays of each track of the song. One row a track with its name,
// instrument, notes and range, a miniature of its notes over the song and the role classification
// found for it, and the listener's choice of role (the found one first, "Off" last); mute and solo
// for quick listening, and "Back to automatic". A choice is the song's: the option dialog holds
// it for every Play and view, and the song's memory keeps it.

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QPushButton;

namespace qz {
class MusicBoxPlayer;
}

namespace qz::gui {

class TMainform;
class TOption;

/// Puts "Tracks..." (Ctrl+T) into the box's menu, after "Strip View"; the window is made when
/// first asked for and follows each new song.
void addTracksWindow(TMainform& main, TOption& option);

class TracksWindow final : public QWidget {
    Q_OBJECT
  public:
    /// The player and the option dialog must outlive the window.
    TracksWindow(MusicBoxPlayer& player, TOption& option, QWidget* parent = nullptr);

    /// The loaded song's tracks anew, with the choices the option dialog holds for it.
    void refresh();
    /// The box's state changed: rows that waited for an arrangement made aside come now, and a
    /// choice made while one was being made is arranged in its turn.
    void refreshIfStale();
    /// The rows' role choices ("Automatic" first), for tests and the keyboard.
    const std::vector<QComboBox*>& roleChoices() const { return roles_; }
    QPushButton* automaticButton() const { return automatic_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    /// The rows as the listener left them, handed to the option dialog and arranged anew.
    void chosen();
    void clearRows();

    MusicBoxPlayer& player_;
    TOption& option_;
    QGridLayout* grid_ = nullptr;
    QPushButton* automatic_ = nullptr;
    std::vector<QComboBox*> roles_;
    std::vector<QCheckBox*> mutes_;
    std::vector<QCheckBox*> solos_;
    std::vector<QWidget*> rowWidgets_;
    bool filling_ = false;
    bool stale_ = false;  // a refresh waited for an arrangement made aside
};

}  // namespace qz::gui
