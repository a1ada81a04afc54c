// SPDX-License-Identifier: MIT
#pragma once

#include "engine/modmain.h"
#include "platform/ProgramFolder.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"
#include "ui/editor/frmIniSettings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

// Three jobs: the second stores its flag in lower case, the third has run today.
inline const std::string kThreeJobs = "; my jobs\n"
                                      "[Backup]\n"
                                      "CommandLine=rsync -a /home /mnt\n"
                                      "WindowMode=1\n"
                                      "Monday=5:00:00 PM\n"
                                      "Tuesday=5:00:00 PM\n"
                                      "Wednesday=\n"
                                      "Thursday=\n"
                                      "Friday=5:00:00 PM\n"
                                      "Saturday=\n"
                                      "Sunday=\n"
                                      "HasRunToday=False\n"
                                      "\n"
                                      "[Mail]\n"
                                      "CommandLine=fetchmail\n"
                                      "WindowMode=0\n"
                                      "Monday=8:00:00 AM\n"
                                      "Tuesday=\n"
                                      "Wednesday=\n"
                                      "Thursday=\n"
                                      "Friday=\n"
                                      "Saturday=9:00:00 AM\n"
                                      "Sunday=\n"
                                      "HasRunToday=true\n"
                                      "\n"
                                      "[Report]\n"
                                      "CommandLine=make report\n"
                                      "WindowMode=2\n"
                                      "Monday=\n"
                                      "Tuesday=\n"
                                      "Wednesday=11:00:00 AM\n"
                                      "Thursday=\n"
                                      "Friday=\n"
                                      "Saturday=\n"
                                      "Sunday=7:30:00 PM\n"
                                      "HasRunToday=True\n";

// A program folder with a task file, the task file loaded, a main window that records its
// job list, message boxes that answer for the user, and the editor open on all of it.
class EditorFixture {
public:
    // The order of the steps matters. The folder must be set and the task file written before
    // LoadTaskFile looks for it, and the file must be loaded before the editor opens on it. A test
    // passes its own text for another starting state, such as a file without sections.
    explicit EditorFixture(const std::string& taskFile = kThreeJobs) {
        platform::setProgramFolder(folder.path());
        folder.write("Ticklane.ini", taskFile);
        LoadTaskFile();
        // Messages from loading the file are dropped here, so that shown[0] in a test is the first
        // one the editor itself raised.
        messages.shown.clear();
        // The editor gets the main window as its parent. It may also delete itself on closing,
        // which is why it is held in a QPointer and not by a plain owner.
        editor = new frmIniSettings(&mainWindow);
        editor->show();
        // The Load step runs once the window is up.
        QCoreApplication::processEvents();
    }
    ~EditorFixture() {
        // The pointer is null when the editor has already gone, and deleting null does nothing. An
        // editor still open is destroyed here, while the task file and the program folder it works
        // on are still in place.
        delete editor.data();
        // The task file and the program folder are global, so both are cleared for the next
        // fixture.
        gTaskFile.reset();
        platform::setProgramFolder({});
    }

    // Looks through all descendants for the object name and the type together, so a control of
    // another type counts as missing. A miss ends the whole test program, which lets callers use
    // the result without a null check.
    template <class T = QWidget> T* control(const char* name) const {
        T* found = editor->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QString text(const char* name) const { return control<QLineEdit>(name)->text(); }
    // Replaces a field's text by typing, as the user does.
    void type(const char* name, const QString& text) const {
        // An empty text leaves the field cleared, since no key follows the deletion.
        QLineEdit* field = control<QLineEdit>(name);
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
    }
    void click(const char* name) const {
        QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton);
    }
    std::string taskFileText() const { return readFile(folder.file("Ticklane.ini")); }
    // The job names of the task file on disk, in file order.
    std::vector<std::string> jobsOnDisk() const {
        // Reads the disk through an IniFile of its own instead of gTaskFile, so a difference
        // between memory and disk shows up in a test.
        IniFile file;
        file.setName(folder.file("Ticklane.ini"));
        std::vector<std::string> names;
        for (const iniSection& section : file)
            names.push_back(section.Name);
        return names;
    }
    std::vector<std::string> titlesShown() const {
        std::vector<std::string> titles;
        for (const auto& shown : messages.shown)
            titles.push_back(shown.title);
        return titles;
    }

    // Declared first and so destroyed last: the folder outlives the windows and fakes below it.
    TempDir folder;
    RecordingMessageBox messages;
    RecordingObserver jobList;
    QWidget mainWindow;
    // Turns null when the editor is deleted. Tests that close the editor wait for that.
    QPointer<frmIniSettings> editor;
};
