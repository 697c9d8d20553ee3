// Ferrovale: the start-up module does the work.
#include "shell/mFerrovale.h"

int main(int argc, char **argv)
{
    return quorin::mFerrovale::Main(argc, argv);
}
