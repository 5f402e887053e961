#pragma once
// Finding a window's controls by their objectName in window tests.
#include <gtest/gtest.h>

#include <QObject>

namespace qv::test {

// The child of `root` named `name`; a test failure when there is none.
template <typename W>
W* Child(const QObject* root, const char* name) {
  W* w = root->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

}  // namespace qv::test
