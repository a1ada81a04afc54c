// SPDX-License-Identifier: MIT
#include "frmAbout.h"

#include "AppInfo.h"
#include "LinkLabel.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLauncher.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "ui/common/Contrast.h"
#include "ui/common/FormLayout.h"
#include "ui/common/TitleButtons.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <array>

namespace {

constexpr int kClientWidth = 6600;
constexpr int kClientHeight = 4230;

constexpr std::array<FormRow, 11> kLayout{{
    {"Picture1", "window", 0, 480, 1590, 1440},
    {"lblTitle", "window", 120, 0, 1725, 465},
    {"lblVersion", "window", 75, 1920, 1485, 345},
    {"txtReadMe", "window", 1800, 120, 4755, 2865},
    {"Line1", "window", 0, 3120, kClientWidth, 30}, // a line two pixels wide
    {"lblDisclaimer", "window", 150, 3225, 4950, 630},
    // The buttons keep a margin from the window's right edge, as the title keeps its left.
    {"cmdOK", "window", 5220, 3345, 1260, 345},
    {"cmdSysInfo", "window", 5235, 3795, 1245, 345},
    {"lblFirstEmail", "window", 120, 3960, 915, 240},
    {"lblSecondEmail", "window", 2040, 3960, 915, 240},
    {"lblWebsite", "window", 3840, 3960, 1290, 240},
}};

// The fingertip of the link pointer, icon resource 103.
constexpr int kPointerHotX = 9;
constexpr int kPointerHotY = 0;

constexpr int kNormalWindow = 1;

// The address a link label opens.
constexpr const char* kTargetProperty = "target";

// Desktop programs that show what the system is made of, best match first.
constexpr std::array<const char*, 5> kSystemInfoTools{"hardinfo2", "hardinfo", "kinfocenter",
                                                      "cpu-x", "gnome-system-monitor"};

// The program's texts break lines with CR LF; Qt's widgets want a plain line feed.
QString shownText(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The fonts were chosen for a form drawn with an 8-point desktop font; they grow with it.
QFont designFont(const QString& family, double points, double scale) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif); // the nearest face when the desktop lacks this one
    font.setPointSizeF(points * scale);
    return font;
}

void setColour(QWidget* control, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(role, colour);
    control->setPalette(palette);
}

// The text colour the design chose for a label where it reads on the window's background,
// else the palette's (`role`, then its text colour), so that a dark desktop reads too.
void setTextColour(QWidget* label, const QColor& chosen, QPalette::ColorRole role) {
    const QPalette& palette = label->palette();
    const QColor background = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    setColour(
        label, QPalette::WindowText,
        readableColour(chosen, readableColour(palette.color(role), text, background), background));
}

template <class Control> Control* makeControl(QWidget* form, const char* name) {
    auto* control = new Control(form);
    control->setObjectName(QLatin1String(name));
    return control;
}

// A path as one word of a command line, whatever characters it holds.
std::string quotedWord(const std::string& path) {
    std::string word = "'";
    for (const char c : path)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Starts the system-information tool that the registry names or, with no registry entry,
// the first of the desktop's own tools that starts; false when none was started.
bool startSystemInfoTool() {
    using platform::RegistryRoot;
    std::string found;
    if (platform::GetKeyValue(RegistryRoot::HKEY_LOCAL_MACHINE,
                              "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", found))
        return platform::StartProcess(found, kNormalWindow);
    if (platform::GetKeyValue(RegistryRoot::HKEY_LOCAL_MACHINE,
                              "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", found)) {
        const std::string tool = found + "/MSINFO32.EXE";
        if (platform::FileExists(tool))
            return platform::StartProcess(quotedWord(tool), kNormalWindow);
    }
    for (const char* tool : kSystemInfoTools) {
        if (platform::StartProcess(tool, kNormalWindow))
            return true;
    }
    return false;
}

} // namespace

frmAbout::frmAbout()
    : QDialog(nullptr), Picture1_(makeControl<QLabel>(this, "Picture1")),
      lblTitle_(makeControl<QLabel>(this, "lblTitle")),
      lblVersion_(makeControl<QLabel>(this, "lblVersion")),
      txtReadMe_(makeControl<QPlainTextEdit>(this, "txtReadMe")),
      Line1_(makeControl<QWidget>(this, "Line1")),
      lblDisclaimer_(makeControl<QLabel>(this, "lblDisclaimer")),
      cmdOK_(makeControl<QPushButton>(this, "cmdOK")),
      cmdSysInfo_(makeControl<QPushButton>(this, "cmdSysInfo")),
      lblFirstEmail_(makeControl<LinkLabel>(this, "lblFirstEmail")),
      lblSecondEmail_(makeControl<LinkLabel>(this, "lblSecondEmail")),
      lblWebsite_(makeControl<LinkLabel>(this, "lblWebsite")) {
    // No title bar buttons: OK, Enter and Esc close it.
    setTitleButtons(this, Qt::Dialog, TitleButtons::None);
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Ticklane"));
    const double scale = fontScale(font());

    Picture1_->setPixmap(platform::loadPictureResource(QStringLiteral("about")));
    Picture1_->setScaledContents(true);

    QFont titleFont = designFont(QStringLiteral("Tahoma"), 12, scale);
    titleFont.setBold(true);
    lblTitle_->setFont(titleFont);
    setTextColour(lblTitle_, QColor(64, 0, 0), QPalette::WindowText);

    txtReadMe_->setReadOnly(true);
    txtReadMe_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtReadMe_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setColour(txtReadMe_, QPalette::Base, txtReadMe_->palette().color(QPalette::Button));
    txtReadMe_->setAccessibleName(QStringLiteral("Read-me"));
    txtReadMe_->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the read-me"));

    setColour(Line1_, QPalette::Window, Line1_->palette().color(QPalette::Base));
    Line1_->setAutoFillBackground(true);

    lblDisclaimer_->setWordWrap(true);
    lblDisclaimer_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColour(lblDisclaimer_, Qt::black, QPalette::WindowText);

    cmdOK_->setText(QStringLiteral("OK"));
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
    cmdSysInfo_->setText(QStringLiteral("&System Info..."));
    connect(cmdSysInfo_, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

    const struct {
        LinkLabel* label;
        const char* caption;
        const char* target;
    } links[] = {
        {lblFirstEmail_, "Support", appinfo::kFirstEmail},
        {lblSecondEmail_, "Ideas", appinfo::kSecondEmail},
        {lblWebsite_, "Web site", appinfo::kWebsite},
    };
    QFont linkFont = designFont(QStringLiteral("MS Sans Serif"), 8.25, scale);
    linkFont.setUnderline(true);
    for (const auto& link : links) {
        link.label->setText(QString::fromUtf8(link.caption));
        link.label->setToolTip(QString::fromUtf8(link.target));
        link.label->setProperty(kTargetProperty, QString::fromUtf8(link.target));
        link.label->setFont(linkFont);
        setTextColour(link.label, Qt::blue, QPalette::Link);
        link.label->setAccessibleName(QString::fromUtf8(link.caption));
        link.label->setAccessibleDescription(QString::fromUtf8(link.target));
        connect(link.label, &LinkLabel::activated, this, [this, label = link.label] {
            openLink(QUrl(label->property(kTargetProperty).toString()));
        });
    }

    // Fonts follow the desktop font; the places grow further where a caption needs it.
    placeForm(this, kLayout, kClientWidth, kClientHeight, layoutScale(this, kLayout));
    load();
    cmdOK_->setFocus();
}

void frmAbout::load() {
    const QByteArray readMe = platform::loadCustomResource(101);
    setWindowIcon(platform::loadIconResource(102));
    lblVersion_->setText(QStringLiteral("Version %1.%2.%3")
                             .arg(appinfo::kMajor)
                             .arg(appinfo::kMinor)
                             .arg(appinfo::kRevision));
    lblTitle_->setText(QString::fromUtf8(appinfo::kTitle));
    // The read-me is single-byte text.
    txtReadMe_->setPlainText(shownText(QString::fromLatin1(readMe)));
    lblDisclaimer_->setText(shownText(QString::fromUtf8(appinfo::kRightsNotice) +
                                      QStringLiteral("\r\n") +
                                      QString::fromUtf8(appinfo::kTrademarksNotice)));
    const QCursor pointer(platform::loadIconResource(103).pixmap(32, 32), kPointerHotX,
                          kPointerHotY);
    for (QLabel* link : {lblFirstEmail_, lblSecondEmail_, lblWebsite_})
        link->setCursor(pointer);
}

void frmAbout::StartSysInfo() {
    if (startSystemInfoTool())
        return;
    // The design's words first, then what would make the button work on this desktop.
    std::string tools;
    for (std::size_t i = 0; i < kSystemInfoTools.size(); ++i)
        tools += (i == 0                             ? ""
                  : i + 1 == kSystemInfoTools.size() ? " or "
                                                     : ", ") +
                 std::string(kSystemInfoTools[i]);
    platform::MsgBox("System Information Is Unavailable At This Time\r\n\r\n"
                     "Install one of these programs to have it: " +
                         tools + ".",
                     appinfo::kTitle, platform::MsgIcon::None);
}

void frmAbout::openLink(const QUrl& target) {
    if (QDesktopServices::openUrl(target))
        return;
    // Without a program for the link the user would see nothing happen: say so, and give
    // the address to use by hand.
    const bool mail = target.scheme() == QLatin1String("mailto");
    const std::string address = (mail ? target.path() : target.toString()).toStdString();
    platform::MsgBox(mail ? "No mail program on this desktop can write to " + address +
                                ".\r\nInstall one, or write to the address from the mail "
                                "program you use."
                          : "No web browser on this desktop can open " + address +
                                ".\r\nInstall one, or open the address in the browser you use.",
                     appinfo::kTitle, platform::MsgIcon::Information);
}

void frmAbout::showAbout() {
    static QPointer<frmAbout> open;
    if (!open) {
        open = new frmAbout;
        // Centred; a box larger than the screen keeps its title bar on it.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            const QPoint centred = available.center() - open->rect().center();
            open->move(std::max(centred.x(), available.left()),
                       std::max(centred.y(), available.top()));
        }
    }
    open->show();
    open->raise();
    open->activateWindow();
}
