// TTransportExceptionTest.cpp
#include "thrift/lib/cpp/transport/TTransportException.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

using apache::thrift::TLibraryException;
using apache::thrift::transport::TTransportException;

TEST(TTransportException, WhatFallsBackToTheKindsText)
{
    struct Case {
        int kind;
        const char* expected;
    };
    const Case cases[] = {
        { 0, "TTransportException: Unknown transport exception" },
        { 3, "TTransportException: Timed out" },
        { 7, "TTransportException: Corrupted Data" },
        { 13, "TTransportException: Could not bind" },
        { 14, "TTransportException: (Invalid exception type)" },
        { -1, "TTransportException: (Invalid exception type)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TTransportException ex(c.kind, "", 0);
        EXPECT_STREQ(ex.what(), c.expected);
        EXPECT_EQ(ex.getType(), c.kind);
    }
}

TEST(TTransportException, MessageCarriesTheErrnoText)
{
    TTransportException plain(TTransportException::NOT_OPEN, "connect failed");
    EXPECT_STREQ(plain.what(), "connect failed");
    EXPECT_EQ(plain.getErrno(), 0);

    TTransportException withErrno(TTransportException::NOT_OPEN, "connect failed", ECONNREFUSED);
    EXPECT_EQ(std::string(withErrno.what()), std::string("connect failed: ") + strerror(ECONNREFUSED));
    EXPECT_EQ(withErrno.getErrno(), ECONNREFUSED);

    // An unknown errno still gives the system's text, never an empty suffix.
    TTransportException unknown(TTransportException::INTERNAL_ERROR, "odd", 123456);
    EXPECT_EQ(std::string(unknown.what()).rfind("odd: ", 0), 0u);
    EXPECT_GT(std::string(unknown.what()).size(), 5u);
}

TEST(TTransportException, LibraryExceptionDefaultText)
{
    EXPECT_STREQ(TLibraryException().what(), "Default TLibraryException.");
    EXPECT_STREQ(TLibraryException("boom").what(), "boom");
}
