#pragma once

#include <QWidget>

namespace qz::gui {

class TMainform;

/// The jukebox: a queue of MIDI files played one after another through the main window's play flow.
class TJBox final : public QWidget {
    Q_OBJECT
  public:
    explicit TJBox(QWidget* parent = nullptr);

    void setMainform(TMainform* mainform) { mainform_ = mainform; }
    int queueCount() const { return 0; }
    /// Moves on after a song the jukebox started has played to its end.
    void PlayNext() {}
    void updateActions() {}

  private:
    TMainform* mainform_ = nullptr;
};

}  // namespace qz::gui
