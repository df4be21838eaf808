#pragma once
// Fixture base for tests that need Qt's application object (App:
// QCoreApplication, QGuiApplication or QApplication): one per test suite,
// made before its first test and deleted after its last. Base is the
// fixture it builds on.

#include <gtest/gtest.h>

namespace plenor::test {

template <class App, class Base = ::testing::Test>
class QtAppTest : public Base {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "plenor_test";
    static char* argv[] = {name, nullptr};
    app_ = new App(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static inline App* app_ = nullptr;
};

}  // namespace plenor::test
