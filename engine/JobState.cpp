// SPDX-License-Identifier: MIT
#include "JobState.h"

#include "CatchUp.h"
#include "platform/FolderLock.h"

#include <filesystem>

bool TicklaneFollows(const std::string& taskFile) {
    // A bare file name has no parent folder of its own, so the path is made absolute first; if
    // that fails, the current folder is asked about instead.
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(taskFile, error);
    return platform::FolderHasTicklane(error ? std::string(".") : file.parent_path().string());
}

// Works on its own copy, so the record stays as it was. The kind is left at Running: with running
// at 0 it reads as an end not seen, and LastRunWords adds no limit progress.
JobResult UnfollowedResult(JobResult result) {
    result.running = 0;
    result.retryAt.reset();
    return result;
}

std::string LastRunWords(const JobResult& result, ResultForm form, const DateTime& now,
                         int limitMinutes) {
    if (form == ResultForm::Brief) {
        // The results file doesn't keep the limit, so a result read back from it needs the
        // caller's.
        JobResult limited = result;
        limited.limitMinutes = limitMinutes;
        return ResultWordsAt(limited, now);
    }
    std::string words = ResultWords(result);
    if (result.kind == JobResult::Kind::Running && result.running > 0 && limitMinutes > 0)
        words += ", " + LimitProgressWords(result.started, limitMinutes, now) + " (time limit)";
    // The command line may be read days later.
    const DateTime& when = IsEndKind(result.kind) ? result.ended : result.started;
    if (when.year != now.year || when.month != now.month || when.day != now.day)
        words += " on " + std::to_string(when.month) + "/" + std::to_string(when.day) + "/" +
                 std::to_string(when.year);
    return words;
}

NextStart JobNextStart(const NextStart& regular, const JobResult* result, bool catchUpNext,
                       const DateTime& now) {
    if (result && result->retryAt) {
        const NextStart retry = NextStartAt(*result->retryAt, now);
        // A retry due at 5:01 PM still counts at 5:01:40, 0 minutes ahead; at 5:02 it is -1 and
        // gives way to the catch-up or regular start.
        if (retry.minutesAhead >= 0)
            return retry;
    }
    return catchUpNext ? CatchUpStartAt(now) : regular;
}

std::string CatchUpForWords(const DateTime& missed, const DateTime& now) {
    return "catch-up for " + MissedTimeText(missed, now);
}
