// The shared simulator fixture under the names of this folder's tests (and of the folders that
// still include it from here).
#pragma once

#include "../support/standin_fixture.h"

namespace core2test {

using testsupport::ExpectBlockRead;
using testsupport::ExpectBlockWrite;
using testsupport::ExpectOffset;
using testsupport::SameTraffic;
using testsupport::SimFixture;
using testsupport::WithoutMuxTraffic;

}  // namespace core2test
