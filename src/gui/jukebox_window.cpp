#include "gui/jukebox_window.h"

namespace qz::gui {

TJBox::TJBox(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("JukeBox"));
    setGeometry(273, 130, 566, 362);
}

}  // namespace qz::gui
