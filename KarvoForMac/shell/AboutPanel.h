#pragma once

class QMessageBox;
class QWidget;

namespace karvo {

struct AppInfo;

// The About panel: the application's icon, name and version, and the three credit lines.
QMessageBox* makeAboutPanel(const AppInfo& info, QWidget* parent);

} // namespace karvo
