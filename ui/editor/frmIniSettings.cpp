// SPDX-License-Identifier: MIT
#include "frmIniSettings.h"

#include "TimeSpinner.h"
#include "engine/DateTimeText.h"
#include "engine/DueRule.h"
#include "engine/Flag.h"
#include "engine/JobFaults.h"
#include "engine/JobResults.h"
#include "engine/NextStart.h"
#include "engine/RunControl.h"
#include "engine/RunHistory.h"
#include "engine/TaskEdit.h"
#include "engine/modmain.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "profile/ErrorValue.h"
#include "ui/common/Accessible.h"
#include "ui/common/FormLayout.h"
#include "ui/common/TitleButtons.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>

namespace {

using platform::MsgBox;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

enum class Kind { Frame, Text, Check, Label, Button };

// One control of the window: its place, what it is, its caption and its tab index (0 for
// controls that take no focus).
struct Control {
    FormRow place;
    Kind kind;
    const char* caption;
    int tabIndex;
};

constexpr int kClientWidth = 4680;
constexpr int kClientHeight = 5430;

// The window's layout. A container comes before what it holds; the spinner buttons that
// stand on the window come after the Times to Run frame, so that they lie above it.
constexpr Control kControls[] = {
    {{"fraDescription", "window", 120, 120, 1935, 855}, Kind::Frame, "Description", 0},
    {{"Description", "fraDescription", 120, 360, 1725, 285}, Kind::Text, "", 16},
    {{"fraWindowMode", "window", 120, 1140, 1935, 855}, Kind::Frame, "Window Mode", 0},
    // A window style is one digit: the field leaves room beside it for the output switch.
    {{"WindowMode", "fraWindowMode", 120, 360, 450, 285}, Kind::Text, "", 18},
    {{"KeepOutput", "fraWindowMode", 660, 360, 1215, 285}, Kind::Check, "Keep output", 19},
    {{"fraHasRunToday", "window", 120, 2160, 1935, 855}, Kind::Frame, "Has Run Today", 0},
    // The flag alone on its row, under the frame's title that names it; the limit of a late
    // start on a row of its own, captioned, so that the box does not read as its switch.
    {{"HasRunToday", "fraHasRunToday", 120, 255, 255, 255}, Kind::Check, "", 28},
    {{"lblCatchUp", "fraHasRunToday", 120, 555, 1185, 255}, Kind::Label, "Catch up within", 0},
    {{"CatchUp", "fraHasRunToday", 1320, 540, 495, 285}, Kind::Text, "", 30},
    {{"fraCommandLine", "window", 120, 3120, 4455, 855}, Kind::Frame, "Command Line", 0},
    {{"CommandLine", "fraCommandLine", 120, 360, 4245, 285}, Kind::Text, "", 21},
    // Each run under control: its limit and what a start does while one goes on, then the
    // retries after a bad end and their wait; each field captioned on its left.
    {{"fraEachRun", "window", 120, 4080, 4455, 855}, Kind::Frame, "Each Run", 0},
    {{"lblTimeLimit", "fraEachRun", 120, 270, 1035, 255}, Kind::Label, "Time limit", 0},
    {{"TimeLimit", "fraEachRun", 1170, 255, 615, 285}, Kind::Text, "", 47},
    {{"lblIfRunning", "fraEachRun", 2040, 270, 1035, 255}, Kind::Label, "If running", 0},
    {{"IfRunning", "fraEachRun", 3090, 255, 1245, 285}, Kind::Text, "", 48},
    {{"lblRetry", "fraEachRun", 120, 570, 1035, 255}, Kind::Label, "Retries", 0},
    {{"Retry", "fraEachRun", 1170, 555, 615, 285}, Kind::Text, "", 49},
    {{"lblRetryAfter", "fraEachRun", 2040, 570, 1035, 255}, Kind::Label, "Retry after", 0},
    {{"RetryAfter", "fraEachRun", 3090, 555, 615, 285}, Kind::Text, "", 50},
    {{"fraTimesToRun", "window", 2160, 120, 2415, 2895}, Kind::Frame, "Times to Run", 0},
    {{"Label1(0)", "fraTimesToRun", 120, 360, 975, 255}, Kind::Label, "Monday", 0},
    {{"Monday", "fraTimesToRun", 1125, 360, 1000, 285}, Kind::Text, "", 9},
    {{"Label1(1)", "fraTimesToRun", 120, 700, 975, 255}, Kind::Label, "Tuesday", 0},
    {{"Tuesday", "fraTimesToRun", 1125, 700, 1000, 285}, Kind::Text, "", 10},
    {{"Label1(2)", "fraTimesToRun", 120, 1040, 975, 255}, Kind::Label, "Wednesday", 0},
    {{"Wednesday", "fraTimesToRun", 1125, 1040, 1000, 285}, Kind::Text, "", 11},
    {{"Label1(3)", "fraTimesToRun", 120, 1380, 975, 255}, Kind::Label, "Thursday", 0},
    {{"Thursday", "fraTimesToRun", 1125, 1380, 1000, 285}, Kind::Text, "", 12},
    {{"Label1(4)", "fraTimesToRun", 120, 1720, 975, 255}, Kind::Label, "Friday", 0},
    {{"Friday", "fraTimesToRun", 1125, 1720, 1000, 285}, Kind::Text, "", 13},
    {{"Label1(5)", "fraTimesToRun", 120, 2060, 975, 255}, Kind::Label, "Saturday", 0},
    {{"Saturday", "fraTimesToRun", 1125, 2060, 1000, 285}, Kind::Text, "", 14},
    {{"Label1(6)", "fraTimesToRun", 120, 2400, 975, 255}, Kind::Label, "Sunday", 0},
    {{"Sunday", "fraTimesToRun", 1125, 2400, 1000, 285}, Kind::Text, "", 8},
    // When the tick would start the job as the times stand, under them.
    {{"lblNextStart", "fraTimesToRun", 120, 2700, 1980, 180}, Kind::Label, "", 0},
    // The spinners as wide as the frame lets them and, a pair around its day's field, each
    // half the pitch of the rows tall: as large a target as the fields leave room for.
    {{"cmdUp(0)", "fraTimesToRun", 2100, 335, 285, 170}, Kind::Button, "+", 33},
    {{"cmdDown(0)", "fraTimesToRun", 2100, 505, 285, 170}, Kind::Button, "-", 34},
    {{"cmdUp(1)", "window", 4275, 795, 285, 170}, Kind::Button, "+", 36},
    {{"cmdDown(1)", "window", 4275, 965, 285, 170}, Kind::Button, "-", 35},
    {{"cmdUp(2)", "window", 4275, 1135, 285, 170}, Kind::Button, "+", 38},
    {{"cmdDown(2)", "window", 4275, 1305, 285, 170}, Kind::Button, "-", 37},
    {{"cmdUp(3)", "window", 4275, 1475, 285, 170}, Kind::Button, "+", 40},
    {{"cmdDown(3)", "window", 4275, 1645, 285, 170}, Kind::Button, "-", 39},
    {{"cmdUp(4)", "window", 4275, 1815, 285, 170}, Kind::Button, "+", 42},
    {{"cmdDown(4)", "window", 4275, 1985, 285, 170}, Kind::Button, "-", 41},
    {{"cmdUp(5)", "window", 4275, 2155, 285, 170}, Kind::Button, "+", 44},
    {{"cmdDown(5)", "window", 4275, 2325, 285, 170}, Kind::Button, "-", 43},
    {{"cmdUp(6)", "window", 4275, 2495, 285, 170}, Kind::Button, "+", 46},
    {{"cmdDown(6)", "window", 4275, 2665, 285, 170}, Kind::Button, "-", 45},
    {{"cmdMove(0)", "window", 120, 5040, 375, 285}, Kind::Button, "|<", 22},
    {{"cmdMove(1)", "window", 495, 5040, 375, 285}, Kind::Button, "<", 23},
    // Starts where "<" ends, rather than over its right edge.
    {{"txtNum", "window", 870, 5040, 585, 285}, Kind::Text, "", 29},
    {{"cmdMove(2)", "window", 1470, 5040, 375, 285}, Kind::Button, ">", 26},
    {{"cmdMove(3)", "window", 1845, 5040, 375, 285}, Kind::Button, ">|", 25},
    {{"cmdMove(4)", "window", 2220, 5040, 375, 285}, Kind::Button, "N", 24},
    {{"lblTotal", "window", 2640, 5070, 800, 255}, Kind::Label, "of ", 0},
    {{"cmdOK(2)", "window", 3080, 5040, 735, 255}, Kind::Button, "Delete", 32},
    {{"cmdOK(1)", "window", 3080, 5040, 735, 255}, Kind::Button, "Cancel", 31},
    {{"cmdOK(0)", "window", 3840, 5040, 735, 255}, Kind::Button, "OK", 27},
};

const FormRow& rowOf(const char* name) {
    return std::find_if(std::begin(kControls), std::end(kControls),
                        [name](const Control& c) { return qstrcmp(c.place.name, name) == 0; })
        ->place;
}

// A text field keeps the bytes it was filled with, so that a value the display cannot
// render exactly (bytes that are not UTF-8) is written back unchanged unless edited.
const char* const kShownBytes = "ticklaneShownBytes";
const char* const kShownText = "ticklaneShownText";

void showText(QLineEdit* field, const std::string& bytes) {
    field->setText(QString::fromStdString(bytes));
    field->setCursorPosition(0); // a long value shows its start, not its end
    field->setProperty(kShownBytes, QByteArray::fromStdString(bytes));
    field->setProperty(kShownText, field->text());
}

std::string textOf(const QLineEdit* field) {
    const QVariant shown = field->property(kShownText);
    if (shown.isValid() && shown.toString() == field->text())
        return field->property(kShownBytes).toByteArray().toStdString();
    return field->text().toStdString();
}

std::string keyOf(const QWidget* field) {
    return field->objectName().toStdString();
}

int sectionCount() {
    return gTaskFile ? gTaskFile->Count() : 0;
}

// The task file of the moment; every use looks it up again, since a save or a reload
// replaces it.
IniFile& taskFile() {
    if (!gTaskFile)
        throw ErrorValue(err::Deleted, "frmIniSettings", "No task file is loaded");
    return *gTaskFile;
}

void reportFailure(const std::exception& failure, const std::string& title) {
    const ErrorValue e = errorValueOf(failure);
    MsgBox(std::to_string(e.number()) + ": " + e.description(), title, MsgIcon::None);
}

std::int16_t clampedTotal(int count) {
    return static_cast<std::int16_t>(std::clamp(count, 0, 32767));
}

} // namespace

frmIniSettings::frmIniSettings(QWidget* mainWindow) : QWidget(nullptr), mainWindow_(mainWindow) {
    setAccessibleRole(this, QAccessible::Dialog);
    setWindowTitle(QStringLiteral("INI Settings"));
    // A tool window with a title and no buttons of its own: OK is the way out.
    setTitleButtons(this, Qt::Tool, TitleButtons::None);
    setAttribute(Qt::WA_DeleteOnClose);
    // A parentless tool window does not count as open by default, so the program would end
    // when a message box closed over it while the main window is hidden.
    setAttribute(Qt::WA_QuitOnClose, true);
    buildControls();
}

frmIniSettings::~frmIniSettings() = default;

void frmIniSettings::buildControls() {
    std::vector<FormRow> rows;
    std::vector<std::pair<int, QWidget*>> tabbed;
    for (const Control& c : kControls) {
        QWidget* container = qstrcmp(c.place.container, "window") == 0
                                 ? this
                                 : findChild<QWidget*>(QLatin1String(c.place.container));
        const QString caption = QString::fromLatin1(c.caption);
        QWidget* control = nullptr;
        switch (c.kind) {
        case Kind::Frame:
            control = new QGroupBox(caption, container);
            break;
        case Kind::Text: {
            auto* field = new QLineEdit(container);
            // A command line may be long; the field must never cut what it shows.
            field->setMaxLength(std::numeric_limits<int>::max());
            control = field;
            break;
        }
        case Kind::Check:
            control = new QCheckBox(caption, container);
            break;
        case Kind::Label:
            control = new QLabel(caption, container);
            break;
        case Kind::Button: {
            auto* button = new QPushButton(caption, container);
            button->setAutoDefault(false);
            control = button;
            break;
        }
        }
        control->setObjectName(QLatin1String(c.place.name));
        rows.push_back(c.place);
        if (c.tabIndex > 0)
            tabbed.emplace_back(c.tabIndex, control);
        else
            control->setFocusPolicy(Qt::NoFocus);
    }
    placeForm(this, rows, kClientWidth, kClientHeight, layoutScale(rows));

    std::sort(tabbed.begin(), tabbed.end());
    for (std::size_t i = 1; i < tabbed.size(); ++i)
        setTabOrder(tabbed[i - 1].second, tabbed[i].second);

    auto button = [this](const QString& name) { return findChild<QPushButton*>(name); };
    // What the move buttons do, for a reader that would say their signs.
    static const char* const kMoveNames[kMoveCount] = {"First job", "Previous job", "Next job",
                                                       "Last job", "New job"};
    for (int i = 0; i < kMoveCount; ++i) {
        cmdMove_[i] = button(QStringLiteral("cmdMove(%1)").arg(i));
        cmdMove_[i]->setAccessibleName(QString::fromLatin1(kMoveNames[i]));
        connect(cmdMove_[i], &QPushButton::clicked, this, [this, i] { cmdMoveClick(i); });
    }
    for (int i = 0; i < kOkCount; ++i) {
        cmdOK_[i] = button(QStringLiteral("cmdOK(%1)").arg(i));
        connect(cmdOK_[i], &QPushButton::clicked, this, [this, i] { cmdOKClick(i); });
    }
    QFont spinnerFont = font();
    spinnerFont.setBold(true);
    for (int i = 0; i < 7; ++i) {
        cmdUp_[i] = button(QStringLiteral("cmdUp(%1)").arg(i));
        cmdDown_[i] = button(QStringLiteral("cmdDown(%1)").arg(i));
        for (QPushButton* spinner : {cmdUp_[i], cmdDown_[i]}) {
            spinner->setFont(spinnerFont);
            spinner->installEventFilter(this);
        }
        // From the keyboard (Space, Enter) and a reader's Press a spinner steps once; the
        // mouse's hold-to-spin is the event filter's.
        const QString day = DayName(i);
        cmdUp_[i]->setAccessibleName(day + QStringLiteral(": one second later"));
        cmdDown_[i]->setAccessibleName(day + QStringLiteral(": one second earlier"));
        connect(cmdUp_[i], &QPushButton::clicked, this, [this, i] { stepOnce(i, +1); });
        connect(cmdDown_[i], &QPushButton::clicked, this, [this, i] { stepOnce(i, -1); });
        // Each day's field is named by its day's label, and steps by the arrow keys.
        auto* field = findChild<QLineEdit*>(day);
        findChild<QLabel*>(QStringLiteral("Label1(%1)").arg(i))->setBuddy(field);
        field->installEventFilter(this);
    }
    description_ = findChild<QLineEdit*>(QStringLiteral("Description"));
    txtNum_ = findChild<QLineEdit*>(QStringLiteral("txtNum"));
    txtNum_->setAccessibleName(QStringLiteral("Job number"));
    lblTotal_ = findChild<QLabel*>(QStringLiteral("lblTotal"));
    hasRunToday_ = findChild<QCheckBox*>(QStringLiteral("HasRunToday"));
    keepOutput_ = findChild<QCheckBox*>(QStringLiteral("KeepOutput"));
    keepOutput_->setToolTip(
        QStringLiteral("Keep the standard output and error of the job's last runs"));
    lblNextStart_ = findChild<QLabel*>(QStringLiteral("lblNextStart"));
    catchUp_ = findChild<QLineEdit*>(QStringLiteral("CatchUp"));
    // Names its field, for a reader too.
    auto* catchUpLabel = findChild<QLabel*>(QStringLiteral("lblCatchUp"));
    catchUpLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    catchUpLabel->setBuddy(catchUp_);
    catchUp_->setToolTip(QStringLiteral("The longest a missed start may be late and still be "
                                        "made up, as H:MM (2:00); empty: never"));
    // The run-control fields: optional keys, each named by its caption.
    const std::pair<const char*, const char*> controlTips[kControlFieldCount] = {
        {"TimeLimit", "The longest a run may take before it is stopped, as H:MM (1:00); "
                      "empty: no limit"},
        {"IfRunning", "What a start does while a run of the job goes on: Parallel (start "
                      "another), Skip (start none) or Stop (stop it, then start); empty: "
                      "Parallel"},
        {"Retry", "How often a run that ended badly is started again, 0 to 10; empty: never"},
        {"RetryAfter", "How long each retry waits, as M:SS (1:00); empty: 1:00"}};
    for (std::size_t i = 0; i < controlFields_.size(); ++i) {
        const auto& [name, tip] = controlTips[i];
        controlFields_[i] = findChild<QLineEdit*>(QLatin1String(name));
        controlFields_[i]->setToolTip(QString::fromUtf8(tip));
        auto* label = findChild<QLabel*>(QStringLiteral("lbl") + QLatin1String(name));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setBuddy(controlFields_[i]);
    }
    // The next start follows the fields as they are on the screen, saved or not.
    for (const char* day : kWeekdayKeys)
        connect(findChild<QLineEdit*>(QLatin1String(day)), &QLineEdit::textChanged, this,
                &frmIniSettings::showNextStart);
    connect(hasRunToday_, &QCheckBox::toggled, this, &frmIniSettings::showNextStart);
    showNextStart();
    for (const char* name : kJobKeys)
        keyFields_.push_back(findChild<QWidget*>(QLatin1String(name)));
    cmdOK_[kCancel]->hide();

    // Centred; a window larger than the screen keeps its title bar on it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const QPoint centred = available.center() - rect().center();
        move(std::max(centred.x(), available.left()), std::max(centred.y(), available.top()));
    }
    findChild<QWidget*>(QStringLiteral("Sunday"))->setFocus();
}

double frmIniSettings::layoutScale(std::span<const FormRow> rows) const {
    // Beyond the captions, a time of day must show whole in its field, whatever the
    // font's width for its height.
    const auto* timeField = findChild<QLineEdit*>(QStringLiteral("Monday"));
    const int fieldPadding = timeField->sizeHint().width() -
                             17 * timeField->fontMetrics().horizontalAdvance(QLatin1Char('x'));
    const int fieldWidth = rowOf("Monday").width;
    // The next start is set once the window is placed; its widest text must fit too.
    const TextFit fits[] = {{"12:59:59 AM", fieldWidth, fieldPadding},
                            {"12:59:59 PM", fieldWidth, fieldPadding},
                            {"Next start: Wed 12:59 PM", rowOf("lblNextStart").width, 0},
                            {"23:59", rowOf("CatchUp").width, fieldPadding},
                            {"99:59", rowOf("TimeLimit").width, fieldPadding},
                            {"Parallel", rowOf("IfRunning").width, fieldPadding},
                            {"10", rowOf("Retry").width, fieldPadding},
                            {"99:59", rowOf("RetryAfter").width, fieldPadding}};
    // The spinners' "+" and "-" are drawn taller than their buttons at any font size;
    // measuring them would blow the whole window up.
    std::vector<FormRow> captioned;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(captioned), [](const FormRow& row) {
        return std::strncmp(row.name, "cmdUp", 5) != 0 && std::strncmp(row.name, "cmdDown", 7) != 0;
    });
    return ::layoutScale(this, captioned, fits);
}

void frmIniSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (loaded_)
        return;
    loaded_ = true;
    // Once the window is really up: a message box of the Load step closing while no
    // window of the program is visible would end the program.
    QMetaObject::invokeMethod(this, &frmIniSettings::loadStep, Qt::QueuedConnection);
}

void frmIniSettings::closeEvent(QCloseEvent* event) {
    mainWindow_->show();
    if (gTaskFile)
        FillSectionList(*gTaskFile);
    event->accept();
}

void frmIniSettings::loadStep() {
    cmdOK_[kCancel]->hide();
    cmdOK_[kDelete]->show();
    mTotal = clampedTotal(sectionCount());
    if (mTotal <= 0) {
        MsgBox("There are no sections defined in Ticklane.INI file." + kLineBreak +
                   "Please click \"N\" to create a new section.",
               "Missing sections", MsgIcon::Warning);
        mCurrent = 0;
        for (int i = kMoveFirst; i <= kMoveLast; ++i)
            cmdMove_[i]->setEnabled(false);
        cmdMove_[kMoveNew]->setEnabled(true);
        ClearFields();
        return;
    }
    mCurrent = 1;
    for (QPushButton* move : cmdMove_)
        move->setEnabled(true);
    ShowSection();
}

void frmIniSettings::showNextStart() {
    JobTimes times;
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day)
        times.weekdays[day] =
            findChild<QLineEdit*>(QLatin1String(kWeekdayKeys[day]))->text().toStdString();
    times.hasRunToday = hasRunToday_->isChecked() ? "True" : "False";
    const NextStart next = NextStartOf(times, platform::clock().now());
    lblNextStart_->setText(tr("Next start: %1").arg(QString::fromStdString(next.text)));
    lblNextStart_->setToolTip(QString::fromStdString(next.reason));
}

void frmIniSettings::ShowSection() {
    try {
        iniSection& section = taskFile().Item(mCurrent);
        showText(description_, section.Name);
        // Every field shows this job's own value, a key it lacks as empty: the failed
        // lookup is told once all fields are filled, never left showing another job's.
        std::optional<ErrorValue> missing;
        auto valueOfKey = [&](const QWidget* field) -> std::string {
            try {
                return section.Item(keyOf(field)).Value;
            } catch (const std::exception& failure) {
                if (!missing)
                    missing = errorValueOf(failure);
                return {};
            }
        };
        for (QWidget* field : keyFields_) {
            const std::string value = valueOfKey(field);
            if (auto* text = qobject_cast<QLineEdit*>(field))
                showText(text, value);
            else
                hasRunToday_->setChecked(value == "True");
        }
        // The optional keys, each field named by its key: a job without one shows it empty,
        // and saving writes no key for it.
        const JobFields fields = JobFieldsOf(section);
        const auto optional = [&fields](const QWidget* field) -> std::optional<std::string_view> {
            const auto key = JobKeyOf(keyOf(field));
            return key ? fields[*key] : std::nullopt;
        };
        // Without KeepOutput a job keeps no output.
        const auto keep = optional(keepOutput_);
        keepOutputKey_ = keep.has_value();
        keepOutput_->setChecked(keep && ReadFlag(*keep).value_or(false));
        // Without CatchUp it makes up nothing.
        const auto catchUp = optional(catchUp_);
        catchUpKey_ = catchUp.has_value();
        showText(catchUp_, std::string(catchUp.value_or(std::string_view())));
        for (std::size_t i = 0; i < controlFields_.size(); ++i) {
            const auto value = optional(controlFields_[i]);
            controlKeys_[i] = value.has_value();
            showText(controlFields_[i], std::string(value.value_or(std::string_view())));
        }
        if (missing)
            throw *missing;
    } catch (const std::exception& failure) {
        // No job at the position is the normal case in new-section mode.
        if (errorValueOf(failure).number() != err::OutOfRange)
            reportFailure(failure, "ShowSection");
    }
    txtNum_->setText(QString::number(mCurrent));
    lblTotal_->setText(QStringLiteral("of ") + QString::number(mTotal));
    txtNum_->setAccessibleDescription(lblTotal_->text());
}

bool frmIniSettings::SaveSection() {
    std::optional<Refusal> refusal;
    if (!reportedWrite([&] { refusal = writeShownJob(textOf(description_)); }))
        return true;
    if (refusal) {
        reportRefusal(*refusal);
        return false;
    }
    LoadTaskFile();
    return true;
}

std::optional<frmIniSettings::Refusal>
frmIniSettings::writeShownJob(const std::string& description) {
    iniSection& section = taskFile().Item(mCurrent);
    const bool renaming = description != section.Name;
    if (auto refusal = renaming ? refusalOf(description, &section) : fieldRefusal())
        return refusal;
    if (renaming) {
        const std::string oldName = section.Name;
        RenameJob(taskFile(), section, description, shownEntries());
        CarryJobResults(oldName, description);
        RenameJobHistory(oldName, description);
    } else {
        SaveJob(taskFile(), section, shownEntries());
    }
    return std::nullopt;
}

std::optional<frmIniSettings::Refusal> frmIniSettings::refusalOf(const std::string& description,
                                                                 const iniSection* renaming) const {
    const auto fault = DescriptionFaultOf(description, taskFile(), renaming);
    if (fault && fault->kind == DescriptionFault::Blank)
        return Refusal{Refusal::Blank};
    // A line break anywhere, the description's included, is told before the rest.
    if (fault && fault->kind == DescriptionFault::LineBreak)
        return Refusal{Refusal::LineBreak, 0, false, description_->objectName()};
    if (auto refusal = fieldRefusal())
        return refusal;
    if (!fault)
        return std::nullopt;
    if (fault->kind == DescriptionFault::Taken)
        return Refusal{Refusal::Taken};
    return Refusal{Refusal::Character, fault->character, fault->atStart};
}

std::optional<frmIniSettings::Refusal> frmIniSettings::fieldRefusal() const {
    const JobEntries entries = shownEntries();
    if (const auto fault = EntryFaultOf(entries))
        return Refusal{Refusal::LineBreak, 0, false, QString::fromStdString(fault->key)};
    // The faults --check would tell of the job once saved; a job may be saved before its
    // program is written.
    for (const JobFault& fault : JobFaultsOf(JobFieldsOf(entries))) {
        const QString field = QString::fromLatin1(fault.key);
        switch (fault.kind) {
        case JobFault::Weekday:
            return Refusal{Refusal::Weekday, 0, false, field};
        case JobFault::WindowMode:
            return Refusal{Refusal::WindowMode, 0, false, field};
        case JobFault::CatchUp:
            return Refusal{Refusal::CatchUp};
        case JobFault::Control:
            return Refusal{Refusal::Control, 0, false, field};
        case JobFault::UnsplitCommandLine:
            return Refusal{Refusal::CommandLine, 0, false, field};
        case JobFault::NoHasRunToday: // the box always gives True or False
        case JobFault::HasRunToday:
        case JobFault::KeepOutput:
        case JobFault::NoCommandLine:
        case JobFault::NoProgram:
            break;
        }
    }
    return std::nullopt;
}

JobEntries frmIniSettings::shownEntries() const {
    JobEntries entries;
    for (const QWidget* field : keyFields_)
        entries.emplace_back(keyOf(field), valueOf(field));
    // Unticked, the key is written only where the job had it, so that saving a job of an
    // older file adds nothing to it.
    if (keepOutput_->isChecked() || keepOutputKey_)
        entries.emplace_back(keyOf(keepOutput_), valueOf(keepOutput_));
    // Written only where the job had the key or a limit is set, so that saving a job of an
    // older file adds nothing to it.
    if (catchUpKey_ || !catchUp_->text().isEmpty())
        entries.emplace_back(keyOf(catchUp_), valueOf(catchUp_));
    for (std::size_t i = 0; i < controlFields_.size(); ++i)
        if (controlKeys_[i] || !controlFields_[i]->text().isEmpty())
            entries.emplace_back(keyOf(controlFields_[i]), valueOf(controlFields_[i]));
    return entries;
}

void frmIniSettings::reportRefusal(const Refusal& refusal) const {
    // Built in place: GCC 12 warns falsely (-Wrestrict) on "\"" + a returned string.
    std::string quoted = textOf(description_);
    quoted.insert(quoted.begin(), '"');
    quoted += '"';
    switch (refusal.kind) {
    case Refusal::Blank:
        break;
    case Refusal::Taken:
        MsgBox("The Section description you specified " + kLineBreak + quoted + kLineBreak +
                   "already exists." + kLineBreak +
                   "Please try again with a different description.",
               "Duplicate description", MsgIcon::Warning);
        break;
    case Refusal::Character:
        MsgBox("The Section description you specified " + kLineBreak + quoted + kLineBreak +
                   (refusal.atStart ? "cannot start with the character \""
                                    : "cannot hold the character \"") +
                   refusal.character + "\"." + kLineBreak +
                   "Please try again with a different description.",
               "Invalid description", MsgIcon::Warning);
        break;
    case Refusal::LineBreak:
        MsgBox("The " + refusal.field.toStdString() +
                   " of this job holds a line break, which the task file cannot keep." +
                   kLineBreak + "Please remove it and try again.",
               "Invalid entry", MsgIcon::Warning);
        break;
    case Refusal::Weekday: {
        const std::string day = refusal.field.toStdString();
        MsgBox("The " + day + " of this job, \"" + textOf(findChild<QLineEdit*>(refusal.field)) +
                   "\", is not a time of day." + kLineBreak +
                   "Please enter a time such as 5:00:00 PM, or leave " + day + " empty.",
               "Invalid entry", MsgIcon::Warning);
        break;
    }
    case Refusal::WindowMode:
        MsgBox("The Window Mode of this job, \"" + textOf(findChild<QLineEdit*>(refusal.field)) +
                   "\", is not a window style." + kLineBreak +
                   "Please enter 0 (hidden), 1 (normal), 2 (minimised), 3 (maximised), 4 or 6 "
                   "(without activation), or leave Window Mode empty.",
               "Invalid entry", MsgIcon::Warning);
        break;
    case Refusal::CommandLine:
        MsgBox("The Command Line of this job, \"" + textOf(findChild<QLineEdit*>(refusal.field)) +
                   "\", has a quote that is not closed or ends in \"\\\"." + kLineBreak +
                   "Please close the quote, or write a backslash at the end as \"\\\\\".",
               "Invalid entry", MsgIcon::Warning);
        break;
    case Refusal::CatchUp:
        MsgBox("The Catch up of this job, \"" + textOf(catchUp_) +
                   "\", is not a limit of hours and minutes." + kLineBreak +
                   "Please enter one such as 2:00 (at most 23:59), or leave Catch up empty.",
               "Invalid entry", MsgIcon::Warning);
        break;
    case Refusal::Control: {
        static const std::map<QString, std::pair<const char*, const char*>> kAsked = {
            {QStringLiteral("TimeLimit"),
             {"Time limit", "a limit such as 1:00 (hours and minutes, 0:01 to 99:59)"}},
            {QStringLiteral("IfRunning"), {"If running", "Parallel, Skip or Stop"}},
            {QStringLiteral("Retry"), {"Retries", "a number from 0 to 10"}},
            {QStringLiteral("RetryAfter"),
             {"Retry after", "a wait such as 1:00 (minutes and seconds, 0:01 to 99:59)"}}};
        const auto& [caption, asked] = kAsked.at(refusal.field);
        MsgBox("The " + std::string(caption) + " of this job, \"" +
                   textOf(findChild<QLineEdit*>(refusal.field)) + "\", does not read." +
                   kLineBreak + "Please enter " + asked + ", or leave " + caption + " empty.",
               "Invalid entry", MsgIcon::Warning);
        break;
    }
    }
}

bool frmIniSettings::reportedWrite(const std::function<void()>& write) const {
    try {
        write();
        return true;
    } catch (const std::exception& failure) {
        reportFailure(failure, "");
        LoadTaskFileAsOnDisk();
        return false;
    }
}

void frmIniSettings::ClearFields() {
    for (QLineEdit* field : findChildren<QLineEdit*>())
        showText(field, {});
    hasRunToday_->setChecked(false);
    keepOutput_->setChecked(false);
    keepOutputKey_ = false;
    catchUpKey_ = false;
}

void frmIniSettings::AddNewSection() {
    AddJob(taskFile(), textOf(description_), shownEntries());
    LoadTaskFile();
}

std::string frmIniSettings::valueOf(const QWidget* field) const {
    if (const auto* box = qobject_cast<const QCheckBox*>(field))
        return FlagText(box->isChecked());
    return textOf(static_cast<const QLineEdit*>(field));
}

void frmIniSettings::cmdMoveClick(int index) {
    if (sectionCount() >= 1 && !SaveSection())
        return;
    // The save read the file again, which another program may have changed meanwhile:
    // the moves count the jobs that are there now.
    if (sectionCount() >= 1) {
        mTotal = clampedTotal(sectionCount());
        mCurrent = std::min(mCurrent, mTotal);
    }
    switch (index) {
    case kMoveFirst:
        mCurrent = 1;
        break;
    case kMovePrevious:
        mCurrent = std::max<std::int16_t>(static_cast<std::int16_t>(mCurrent - 1), 1);
        break;
    case kMoveNext:
        mCurrent = std::min<std::int16_t>(static_cast<std::int16_t>(mCurrent + 1), mTotal);
        break;
    case kMoveLast:
        mCurrent = mTotal;
        break;
    case kMoveNew:
        mAdding = true;
        cmdOK_[kDelete]->hide();
        cmdOK_[kCancel]->show();
        description_->setFocus();
        for (QPushButton* move : cmdMove_)
            move->setEnabled(false);
        mTotal = clampedTotal(mTotal + 1);
        mCurrent = mTotal;
        ClearFields();
        break;
    }
    if (sectionCount() >= 1)
        ShowSection();
}

void frmIniSettings::cmdOKClick(int index) {
    try {
        switch (index) {
        case kOK:
            if (mAdding) {
                const std::string description = textOf(description_);
                if (const auto refusal = refusalOf(description, nullptr)) {
                    if (refusal->kind == Refusal::Taken)
                        throw ErrorValue(err::Duplicate, "frmIniSettings.cmdOK",
                                         "Duplicate description");
                    reportRefusal(*refusal);
                    return;
                }
                // A failed add is told and leaves the editor adding, the fields as typed.
                if (!reportedWrite([this] { AddNewSection(); }))
                    return;
                mAdding = false;
                loadStep();
                return;
            }
            if (sectionCount() >= 1 && !SaveSection())
                return;
            close();
            return;
        case kCancel:
            mAdding = false;
            loadStep();
            return;
        case kDelete: {
            if (MsgBox("Are you sure you want to delete this section?", "Please confirm",
                       MsgIcon::Question, MsgButtons::YesNo) != MsgResult::Yes)
                return;
            // The job shown, looked up once the box is closed: a reload may have run in it.
            // Without one (the Empty state) nothing is deleted and nothing is told.
            const std::string name = taskFile().Item(mCurrent).Name;
            if (!reportedWrite([&] { DeleteJob(taskFile(), name); }))
                return;
            LoadTaskFileAsOnDisk();
            loadStep();
            return;
        }
        }
    } catch (const ErrorValue& e) {
        if (e.number() == err::Duplicate)
            reportRefusal(Refusal{Refusal::Taken});
    } catch (const std::exception&) {
        // Any other failure ends the action and leaves the editor as it was.
    }
}

bool frmIniSettings::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            return stepByKey(field, *key);
    }
    const auto up = std::find(cmdUp_.begin(), cmdUp_.end(), watched);
    const auto down = std::find(cmdDown_.begin(), cmdDown_.end(), watched);
    if (up == cmdUp_.end() && down == cmdDown_.end())
        return QWidget::eventFilter(watched, event);
    const int index =
        static_cast<int>(up != cmdUp_.end() ? up - cmdUp_.begin() : down - cmdDown_.begin());
    const int direction = up != cmdUp_.end() ? +1 : -1;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        spin(index, direction);
        return true;
    case QEvent::MouseButtonRelease:
        mReleased = true;
        return true;
    case QEvent::KeyPress: {
        // Enter steps once, as Space does (the button's own click).
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            stepOnce(index, direction);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool frmIniSettings::stepByKey(QLineEdit* field, const QKeyEvent& key) {
    // What each key steps a time by, as users of time fields expect.
    static constexpr struct {
        int key;
        int seconds;
    } kSteps[] = {
        {Qt::Key_Up, 60}, {Qt::Key_Down, -60}, {Qt::Key_PageUp, 3600}, {Qt::Key_PageDown, -3600}};
    const auto* step = std::find_if(std::begin(kSteps), std::end(kSteps),
                                    [&key](const auto& s) { return s.key == key.key(); });
    if (step == std::end(kSteps))
        return false;
    const int seconds = step->seconds;
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // A text that holds no time is the user's own: it is left as typed.
    if (const auto stepped =
            KeyStepOf(field->text().toStdString(), seconds, platform::clock().now())) {
        const int cursor = field->cursorPosition();
        field->setText(QString::fromStdString(*stepped));
        field->setCursorPosition(std::min(cursor, static_cast<int>(field->text().size())));
    }
    return true;
}

void frmIniSettings::stepOnce(int index, int direction) {
    QLineEdit* field = findChild<QLineEdit*>(DayName(index));
    if (!field)
        return;
    fillWithNow(field);
    stepSeconds(field, direction);
}

void frmIniSettings::fillWithNow(QLineEdit* field) {
    if (!IsDateText(field->text().toStdString()))
        field->setText(QString::fromStdString(FormatLongTime(platform::clock().now())));
}

bool frmIniSettings::stepSeconds(QLineEdit* field, int direction) {
    const auto next = AddSeconds(field->text().toStdString(), direction);
    if (!next)
        return false;
    field->setText(QString::fromStdString(FormatLongTime(*next)));
    return true;
}

void frmIniSettings::spin(int index, int direction) {
    const QPointer<frmIniSettings> alive(this);
    const QPointer<QPushButton> button = direction > 0 ? cmdUp_[index] : cmdDown_[index];
    const QPointer<QLineEdit> field = findChild<QLineEdit*>(DayName(index));
    mReleased = false;
    if (!field)
        return;
    button->setDown(true);
    try {
        fillWithNow(field);
        std::uint32_t delay = 200;
        std::int16_t steps = 0;
        // A release seen while pausing still lets the step run: every press steps once.
        while (alive && !mReleased) {
            Pause(delay);
            // The pumped events may have closed the window or destroyed it.
            if (!alive || !field || !field->isVisible())
                break;
            // The step count is 16 bits: its overflow ends the loop though the button is held.
            if (steps == std::numeric_limits<std::int16_t>::max())
                break;
            ++steps;
            if (!stepSeconds(field, direction))
                break;
            field->repaint();
            QCoreApplication::processEvents();
            if (steps == 4)
                delay = 0;
        }
    } catch (const std::exception&) {
        // A failing step ends the loop; the field keeps the last text written to it.
    }
    if (button)
        button->setDown(false);
}
