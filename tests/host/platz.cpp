/*
 * A single empty test case, which passes as soon as it runs.
 */
#include <gtest/gtest.h>
TEST(Platzhalter, X) {}
