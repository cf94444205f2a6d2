#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace vellox {

class FillRow;
class TextBox;
struct WindowLayout;

// The main window: the inputs of a request (size, unit, fill character,
// output folder) and the commands browse, make, clear and exit.  Every value
// lives in a control and is read from there when it is needed.
//
// The controls carry their names as object names ("TxtByte", "CmbByte", ...).
class FrmVellox : public QWidget {
    Q_OBJECT

public:
    // Builds the window and runs its load: the unit list, then ClearInput.
    // The check for an earlier running instance has been made before (main).
    explicit FrmVellox(QWidget* parent = nullptr);
    ~FrmVellox() override;

    // Shows the window centred on the screen and activates it, so that the
    // focus is in TxtByte also where no window manager hands it over.
    void showAtStart();

private:
    // The steps of the constructor, in this order.
    void setUpWindow();           // its name, caption, icon, font and size
    void makeControls();          // the controls, in the order of the Tab key
    void placeControls();         // where the layout table puts them
    void orderTabs();
    void connectHandlers();
    void describeForScreenReaders();

    void SetUnitList();
    void ClearInput();
    qint16 CheckInput();
    qint16 MakeFile(const QString& sizeText);
    void ReportInputFault(const QString& prompt, TextBox* box);

    // The edition's own part, in edition_fill.cpp or edition_zero.cpp: the
    // layout, the fill-character row (its highlight, its text and its
    // check), and the fill character of the file.
    static const WindowLayout& Layout();
    void BuildFillRow();
    void ResetFillHighlight();
    void ClearFillText();
    bool CheckFillCharacter(double byteCount);  // false when it reported a fault
    QString FillCharacter() const;

    // Event handlers, one for each event.
    void CmdRef_Click();
    void CmdMake_Click();
    void CmdClear_Click();
    void CmdEnd_Click();
    void TxtByte_GotFocus();
    void TxtByte_Change();
    void CmbByte_Click();

    QGroupBox* FraFile = nullptr;
    TextBox* TxtByte = nullptr;
    QComboBox* CmbByte = nullptr;
    TextBox* TxtFileNm = nullptr;
    QPushButton* CmdRef = nullptr;
    QPushButton* CmdMake = nullptr;
    QPushButton* CmdClear = nullptr;
    QPushButton* CmdEnd = nullptr;
    QLabel* LblFoot = nullptr;
    // The fill-character row with its controls and handlers; none in the
    // zero-fill edition.  A child of the window.
    FillRow* fillRow_ = nullptr;
};

} // namespace vellox
