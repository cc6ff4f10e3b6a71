// Numbers of the resources in halvexupdate.rc.

// Dialog templates.
#define IDD_HALVEXUPDATE_DIALOG     102
#define IDD_MIDDLE_DIALOG           143
#define IDD_ACTIVEX_DIALOG          144
#define IDD_MSG_DIALOG              148
#define IDD_SETUPPATH_DIALOG        149
#define IDD_INSTALLMSG_DIALOG       150

// Icon of the main window.
#define IDR_MAINFRAME               128

// Scroll bar pieces.
#define IDB_SCROLL_UP               131
#define IDB_SCROLL_DOWN             132
#define IDB_SCROLL_THUMB_BOTTOM     133
#define IDB_SCROLL_THUMB_GRIP       134
#define IDB_SCROLL_THUMB            137
#define IDB_SCROLL_THUMB_TOP        138

// Glyphs of the caption-less windows.
#define IDB_CLOSE                   139
#define IDB_MINIMIZE                140

// Default push-button skin: left cap, middle, right cap.
#define IDB_BUTTON_LEFT             145
#define IDB_BUTTON_MIDDLE           146
#define IDB_BUTTON_RIGHT            147

// Check-box ticks.
#define IDB_TICK                    1002
#define IDB_TICK_DISABLED           1003

// Controls of the main window (102).
#define IDC_START                   1003
#define IDC_TITLE_PICTURE           1004
#define IDC_SELECT_ALL              1005
#define IDC_CLOSE                   1006
#define IDC_MINIMIZE                1007
#define IDC_SCROLLBAR               1009
#define IDC_TITLE                   1010

// Controls of the section header strip (143).
#define IDC_MIDDLE_TITLE            1013

// Controls of the plug-in row (144).
#define IDC_ROW_CHECK               1014
#define IDC_ROW_INSTALL             1016
#define IDC_ROW_DESCRIPTION         1027
#define IDC_ROW_LINK                1030

// Controls of the message dialog (148).
#define IDC_MSG_OK                  3
#define IDC_MSG_HEADER              1017
#define IDC_MSG_BODY                1018

// Controls of the install path dialog (149).
#define IDC_SETUP_TITLE             1004
#define IDC_SETUP_BROWSE            1019
#define IDC_SETUP_PATH              1020
#define IDC_SETUP_CLOSE             1021
#define IDC_SETUP_FRAME             1022

// Controls of the install progress dialog (150).
#define IDC_PROGRESS_BAR            1024
#define IDC_PROGRESS_TITLE          1026
#define IDC_PROGRESS_STATUS         1027

#ifndef IDC_STATIC
#define IDC_STATIC                  (-1)
#endif
