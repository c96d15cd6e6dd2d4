#include "EnvironmentLocale.h"
#include "RunFolders.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    adoptEnvironmentLocale();
    testing::InitGoogleTest(&argc, argv);
    static const tarn::testing::RunFolders folders;
    return RUN_ALL_TESTS();
}
