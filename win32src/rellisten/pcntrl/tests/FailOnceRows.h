#pragma once
// One row of the tables that fail a runtime or metadata method once: the command is sent with the
// named method refusing, then again with it answering. Both times the worker answers, without an
// assertion and without ending.

#include <gtest/gtest.h>

#include <string>

#include "AssertCapture.h"
#include "StandInLog.h"

template <class Answer, class Send>
void ExpectEachAnswerWithTheMethodFailingOnce(FakeLog& log, const char* method, const char* command, Send send,
                                              const Answer& whenFailing, const Answer& whenAnswering) {
    SCOPED_TRACE(std::string(method) + " in " + command);
    AssertCapture capture;
    log.failing = {method};
    log.refused = 0;
    Answer failed = send();
    log.failing.clear();
    EXPECT_EQ(failed, whenFailing);
    EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
    EXPECT_TRUE(capture.exitCodes.empty());
    // The method was reached and refused: a row that never reaches it would check nothing.
    EXPECT_GT(log.refused, 0u);
    EXPECT_EQ(send(), whenAnswering) << "the same command once the method answers";
}
