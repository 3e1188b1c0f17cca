// Runs the glue tests inside an embedded R, so that functions calling R's API
// (errors, allocation, interrupt checks) run as they do in a session.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

#define R_NO_REMAP
#include <Rembedded.h>
#define CSTACK_DEFNS
#include <Rinterface.h>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    if (!listing) {
        setenv("R_HOME", VRELKO_R_HOME, 0);
        char name[] = "R", vanilla[] = "--vanilla", silent[] = "--silent", gui[] = "--gui=none";
        char *rargv[] = {name, vanilla, silent, gui};
        Rf_initEmbeddedR(4, rargv);
        R_CStackLimit = (uintptr_t)-1;
    }
    const int status = RUN_ALL_TESTS();
    if (!listing) Rf_endEmbeddedR(0);
    return status;
}
