// Program entry: the application object, the main window, the message loop.
#include "Unit1.h"

int main()
{
    TApplication App;
    if (!App.Initialize())
        return 1;
    try {
        App.CreateForm(Form1);
    } catch (const std::exception& E) {
        Form1 = nullptr;
        App.MainForm = nullptr;
        App.ShowStartupError(E);
        return 1;
    }
    App.Run();
    return 0;
}
