// Host date numbers against known OLE Automation values.
#include <cmath>

#include <gtest/gtest.h>
#include <zorn.h>

namespace {

// One calendar moment and the date number expected for it.
struct DateRow {
    int y, m, d, h, mi, s, ms;
    double number;
};

// Known OLE Automation date numbers.
const DateRow kDates[] = {
    {1899, 12, 30, 0, 0, 0, 0, 0.0},
    {1899, 12, 30, 12, 0, 0, 0, 0.5},
    {1899, 12, 29, 6, 0, 0, 0, -1.25},  // the fraction counts forward from midnight
    {1899, 12, 31, 0, 0, 0, 0, 1.0},
    {1900, 1, 1, 0, 0, 0, 0, 2.0},
    {1900, 3, 1, 0, 0, 0, 0, 61.0},  // no 1900-02-29 in this numbering
    {1970, 1, 1, 0, 0, 0, 0, 25569.0},
    {2000, 2, 29, 18, 0, 0, 0, 36585.75},
    {2024, 2, 29, 0, 0, 0, 0, 45351.0},
    {2024, 2, 29, 10, 11, 12, 0, 45351.0 + (10 * 3600 + 11 * 60 + 12) / 86400.0},
    {1800, 1, 1, 0, 0, 0, 0, -36522.0},
    {1600, 2, 29, 0, 0, 0, 0, -109512.0},
    {100, 1, 1, 0, 0, 0, 0, -657434.0},  // the lower end of Windows' own date range
    {1, 1, 1, 0, 0, 0, 0, -693593.0},
    {1, 1, 1, 12, 0, 0, 0, -693593.5},
    {9999, 12, 31, 0, 0, 0, 0, 2958465.0},
    {9999, 12, 31, 23, 59, 59, 999, 2958465.0 + 86399999.0 / 86400000.0},
};

// Each row is checked three ways: the full encode gives the number, the date-only encode gives the
// number truncated toward zero, and decoding the number gives back every field.
TEST(Dates, EncodeAndDecodeKnownNumbers) {
    for (const DateRow& r : kDates) {
        SCOPED_TRACE(testing::Message() << r.y << "-" << r.m << "-" << r.d << " " << r.h << ":" << r.mi << ":" << r.s
                                        << "." << r.ms);
        EXPECT_DOUBLE_EQ(Zr_EncodeDateTime(r.y, r.m, r.d, r.h, r.mi, r.s, r.ms), r.number);
        // std::trunc suits negative numbers because the fraction counts forward. -1.25 is day -1
        // (1899-12-29) plus 0.25 (06:00), and trunc gives -1.0, that day's midnight.
        EXPECT_DOUBLE_EQ(Zr_EncodeDate(r.y, r.m, r.d), std::trunc(r.number));
        int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
        ASSERT_EQ(Zr_DecodeDateTime(r.number, &y, &m, &d, &h, &mi, &s, &ms), 1);
        EXPECT_EQ(y, r.y);
        EXPECT_EQ(m, r.m);
        EXPECT_EQ(d, r.d);
        EXPECT_EQ(h, r.h);
        EXPECT_EQ(mi, r.mi);
        EXPECT_EQ(s, r.s);
        EXPECT_EQ(ms, r.ms);
    }
}

TEST(Dates, TimeOfDay) {
    EXPECT_DOUBLE_EQ(Zr_EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(Zr_EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(Zr_EncodeTime(0, 0, 0, 1), 1.0 / 86400000.0);
}

// Fields out of range, and dates that do not exist such as 2023-02-29, 1900-02-29 or April 31, all
// encode as 0.0. Years outside 1..9999 are refused as well.
TEST(Dates, InvalidFieldsEncodeAsZero) {
    const int rows[][7] = {
        {2023, 2, 29, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0}, {2024, 0, 1, 0, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0, 0}, {0, 12, 31, 0, 0, 0, 0},   {10000, 1, 1, 0, 0, 0, 0}, {2024, 1, 1, 24, 0, 0, 0},
        {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 1000}, {2024, 1, 1, -1, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r[0] << "-" << r[1] << "-" << r[2] << " " << r[3] << ":" << r[4] << ":"
                                        << r[5] << "." << r[6]);
        EXPECT_EQ(Zr_EncodeDateTime(r[0], r[1], r[2], r[3], r[4], r[5], r[6]), 0.0);
    }
    EXPECT_EQ(Zr_EncodeDate(2023, 2, 29), 0.0);
    EXPECT_EQ(Zr_EncodeTime(24, 0, 0, 0), 0.0);
}

// The numbers below day -693593 (0001-01-01), above day 2958465 (9999-12-31), NaN and infinity
// each make decoding return 0. Only y is given an address, and it must stay -1.
TEST(Dates, NumbersWithoutACalendarDateDecodeAsFailure) {
    int y = -1;
    for (double n : {-693594.0, -693594.5, -700000.0, 2958466.0, 1e12, std::nan(""), double(INFINITY)}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Zr_DecodeDateTime(n, &y, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    }
    EXPECT_EQ(y, -1) << "nothing written on failure";
}

TEST(Dates, RoundingToTheMillisecondCanReachTheNextDay) {
    struct Row {
        double number;
        int d, h, mi, s, ms;
    } rows[] = {
        {45000.9999999999, 16, 0, 0, 0, 0},     // 2023-03-16 00:00:00.000
        {45000.99999999, 15, 23, 59, 59, 999},  // stays on 2023-03-15
        {-1.9999999999, 30, 0, 0, 0, 0},        // 1899-12-29 23:59:59.99999 rounds to 1899-12-30
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.number);
        int y, m, d, h, mi, s, ms;
        ASSERT_EQ(Zr_DecodeDateTime(r.number, &y, &m, &d, &h, &mi, &s, &ms), 1);
        EXPECT_EQ(d, r.d);
        EXPECT_EQ(h, r.h);
        EXPECT_EQ(mi, r.mi);
        EXPECT_EQ(s, r.s);
        EXPECT_EQ(ms, r.ms);
    }
}

}  // namespace
