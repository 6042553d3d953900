#pragma once

#include <QColor>

// The colours the kit is drawn with, as named by the product's designs. Every text the
// kit draws stands out from its background by at least 4.5:1 (the contrast test holds
// the pairs), which is why the blues, reds, orange and green are darker than the
// designs' first drafts.
namespace KitColors {

inline QColor argb(unsigned value) { return QColor::fromRgba(value); }
// `color` with its opacity set to `alpha` (0…1).
inline QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

inline const QColor kPrimary = argb(0xFF0070BA);
inline const QColor kPrimaryLight = argb(0xFF0A78C5);
inline const QColor kLink = argb(0xFF0268AD);
inline const QColor kText = argb(0xFF1F2A37);
inline const QColor kTextSecondary = argb(0xFF6B7280);
inline const QColor kBorder = argb(0xFFE5E7EB);
inline const QColor kSurfaceGrey = argb(0xFFF3F4F6);
inline const QColor kDisabledGrey = argb(0xFFD1D1D1);
inline const QColor kOrange = argb(0xFFB45309);
inline const QColor kPink = argb(0xFFD81B5A);
inline const QColor kRed = argb(0xFFD42208);
inline const QColor kSystemError = argb(0xFFE1012E);
inline const QColor kGreen = argb(0xFF15803D);
inline const QColor kLime = argb(0xFF91C000);
inline const QColor kGold = argb(0xFFF0B314);
inline const QColor kSecondaryGreen = argb(0xFF8BC34A);
inline const QColor kError = argb(0xFFD32F2F);
// The start screens: their gradient from top to bottom, dark enough for white text at
// both ends; their quieter white text; and the plate an error hint sits on there, since
// no red reads on blue.
inline const QColor kStartGradientTop = argb(0xFF0E4ED2);
inline const QColor kStartGradientBottom = argb(0xFF105CB8);
inline const QColor kOnStartGradientQuiet = argb(0xCCFFFFFF);
inline const QColor kStartErrorPlate = argb(0xFFFFFFFF);

// The colours of the screens and kit widgets by role. A lighter or fainter shade of a
// role is that colour through withAlpha, not a colour of its own.
inline const QColor kSurface = argb(0xFFFFFFFF);        // cards, fields, dialogs and pages
inline const QColor kOnColour = argb(0xFFFFFFFF);       // text and marks on a coloured fill or a gradient
inline const QColor kShadow = argb(0xFF000000);         // shadows and scrims, always through withAlpha
inline const QColor kTextStrong = argb(0xFF000000);     // a picker's chosen value, a bare icon
inline const QColor kTextNearBlack = argb(0xFF1F1F1F);  // labels of the white sign-in buttons
inline const QColor kTextInk = argb(0xFF212537);        // tables, tabs, tool tips and their arrows
inline const QColor kTextLabel = argb(0xFF374151);      // field labels, small print, the toast's info
inline const QColor kIconDark = argb(0xFF424242);       // arrows on white
inline const QColor kTextInput = argb(0xFF474747);      // typed text and calendar days
inline const QColor kTextGrey = argb(0xFF4D4C4C);       // dialog titles and bodies, picker values
inline const QColor kTextMuted = argb(0xFF5A5A5A);      // confirmations and switch labels
inline const QColor kControlOff = argb(0xFF9CA3AF);     // unticked boxes and radios, off switches, dashes
inline const QColor kEditMark = argb(0xFFACB5BD);       // the pencil on an editable field
inline const QColor kRule = argb(0xFFBDBDBD);           // card borders and the tabs' base line
inline const QColor kRowAction = argb(0xFFC6C7CB);      // the edit and delete marks of a row
inline const QColor kTrackGrey = argb(0xFFE8E8E8);      // steps not reached yet
inline const QColor kOutlineOnDark = argb(0xFFEBEBF3);  // border of the white sign-in buttons
inline const QColor kPrimaryDark = kLink;               // dialog heads, the calendar's chosen days
inline const QColor kRangeFill = argb(0xFFBBDDFF);      // days inside a chosen range
inline const QColor kBackdropDark = argb(0xFF1B2A3A);  // behind the sign-in and profile pictures
inline const QColor kSkyStart = argb(0xFF0B2E6F);      // the device set-up picture
inline const QColor kSkyEnd = argb(0xFF1B6FD8);
inline const QColor kPaleBlueStart = argb(0xFFE8F4FD);  // an onboarding picture not loaded yet
inline const QColor kPaleBlueEnd = argb(0xFFB9E1FA);
inline const QColor kPurple = argb(0xFFB76FF7);
inline const QColor kEditBadge = argb(0xFF3DACF2);     // the pencil badge that opens a picture's editor
inline const QColor kSuccessGreen = argb(0xFF18B24B);  // the dialogs' success marks, a shade from kGreen
inline const QColor kCheckGreen = argb(0xFF4CAF50);    // the chosen language's tick
inline const QColor kGuideGreen = argb(0xFF9CCB3B);    // the coach marks' bubbles
inline const QColor kFieldError = argb(0xFFFF4A32);    // a markdown field's error
inline const QColor kCodeDark = argb(0xFF000000);      // a QR code: black on white, as every camera reads it
inline const QColor kCodeLight = argb(0xFFFFFFFF);
inline const QColor kStaffAmber = argb(0xFFFFC107);      // the staff bar and staff-only controls
inline const QColor kStaffTint = argb(0x33FFC107);       // the ground of a staff-only tab
inline const QColor kModeDisabledGrey = argb(0xFF9CA3AF);  // a mode this device may not offer
inline const QColor kBlueGrey = argb(0xFF607D8B);        // a family still onboarding
inline const QColor kSoftDeletedRed = argb(0xFFF8290D);  // a soft-deleted family
inline const QColor kSuspendedRed = argb(0xFFA31E24);    // a suspended family
inline const QColor kHealthFix = argb(0xFFF8290D);       // a device that needs fixing or a sign-in
inline const QColor kHealthOffline = argb(0xFFF58F00);   // a device that is offline
inline const QColor kHealthGood = argb(0xFF19B24A);      // a healthy device, a finished learning card
inline const QColor kFilterBlue = argb(0xFF008CEA);      // selected filter chips, the tour's glow
inline const QColor kPageDot = argb(0xFF3DACF2);         // the shown page of a carousel
inline const QColor kTourBackdrop = argb(0xFF0F1F36);    // the tour's dimmed window
inline const QColor kStarAmber = argb(0xFFFFB018);       // rating stars
inline const QColor kRatingPromptStar = argb(0xFFFF9800);  // the rating prompt's stars
inline const QColor kHelpGradientStart = argb(0xFF7B3FE4);  // instant help: violet to blue
inline const QColor kHelpGradientEnd = argb(0xFF2F6FE4);
inline const QColor kDeleteMark = argb(0xFFF8290D);      // a page's own delete icon
inline const QColor kApprovalPink = argb(0xFFE91C63);      // activities waiting for a parent
inline const QColor kSessionLive = kHealthGood;        // a live session; a kept reward
inline const QColor kSessionIllegal = kHealthFix;       // time used outside the rules
inline const QColor kScheduleRefused = kHealthFix;      // a schedule's save refused by its checks
inline const QColor kSessionOffline = kHealthOffline;   // a live session gone quiet; time still left
inline const QColor kModeDefault = kFilterBlue;         // a session whose mode is gone
inline const QColor kTokenGold = argb(0xFFF0B314);       // time paid with tokens
inline const QColor kFreeTimeBlue = argb(0xFF4FA3F7);    // free time
inline const QColor kConsequencePink = kApprovalPink;   // a lost reward, an overdue consequence
inline const QColor kConsequenceGreen = argb(0xFF769700);  // behind a kept reward
inline const QColor kChecklistDone = argb(0xFF9CCB3B);     // a checklist step marked done
inline const QColor kChecklistNotDone = argb(0xFFF58F00);  // a checklist step marked not done

inline const QColor kWebAllowedGreen = argb(0xFF19B24A);  // the web tab's all-allowed choice
inline const QColor kWebBlockRed = argb(0xFFF8290D);      // the web tab's block-some choice and its lists
inline const QColor kWebAllowBlue = argb(0xFF008CEA);     // the web tab's allow-only choice and its lists
inline const QColor kWebWarningOrange = argb(0xFFF58F00);  // a missing browser extension

inline const QColor kActivityApprovalRequired = kApprovalPink;   // an activity's status badges
inline const QColor kActivityApproved = argb(0xFF9CCB3B);
inline const QColor kActivityToDo = argb(0xFF008CEA);
inline const QColor kActivityRejected = argb(0xFFF58F00);
inline const QColor kActivityBrand = argb(0xFF008CEA);        // an activity card's picture ground and tint
inline const QColor kTemplateCardTint = argb(0xFFF58F00);     // a catalogue item's card, at 10 %
inline const QColor kActivityVeil = argb(0xFF212537);         // over a picture waiting for approval, at 50 %
inline const QColor kActivityConsequence = argb(0xFFF58F00);  // the round mark of an activity with a consequence
inline const QColor kScheduleActive = argb(0xFF19B24A);       // a schedule in force
inline const QColor kSchedulePlanned = argb(0xFF008CEA);      // a schedule yet to start
inline const QColor kScheduleExpired = argb(0xFFE91C63);      // a schedule that has ended

inline const QColor kBalanceTokens = argb(0xFF91C000);  // token amounts of a balance
inline const QColor kBalanceGems = argb(0xFF008CEA);    // gem amounts of a balance
inline const QColor kBalanceMoney = argb(0xFFF58F00);   // money amounts of a balance

inline const QColor kChildHeaderBlue = argb(0xFF3DACF2);  // the child's home: header and page ground
inline const QColor kMoreTokensGreen = argb(0xFF19B24A);  // the child's card asking for more activities
inline const QColor kTransactionFailed = argb(0xFFF8290D);     // a movement the back end refused
inline const QColor kTransactionSucceeded = argb(0xFF19B24A);  // a settled movement, a running standing order
inline const QColor kGoalWaiting = argb(0xFFE91C63);       // a goal unlock waiting for a parent
inline const QColor kGoalToProvide = argb(0xFF008CEA);     // approved, not handed over yet
inline const QColor kGoalRejected = argb(0xFFF58F00);      // rejected, gems returned
inline const QColor kGoalReceived = argb(0xFF19B24A);      // handed over
inline const QColor kGoalUnaffordable = argb(0xFF99D1F7);  // the unlock button when the gems fall short
inline const QColor kMoreGemsBanner = argb(0xFF3DACF2);    // the child's banner asking to earn gems
inline const QColor kVisitBlocked = kHealthFix;         // a blocked web visit: its mark and category
inline const QColor kVisitAllowed = kHealthGood;        // an allowed web visit: its mark and category
inline const QColor kVersionCaption = argb(0xFF333333);  // the installed version's caption, through withAlpha
inline const QColor kStaffAccent = argb(0xFF008CEA);      // the staff side bar's chosen entry, on a 10 % tint
inline const QColor kStaffEdit = argb(0xFF008CEA);        // the families table's edit mark
inline const QColor kStaffSuspend = argb(0xFFF58F00);     // its suspend mark, the automation wrench
inline const QColor kStaffResume = argb(0xFF19B24A);      // its resume mark and button
inline const QColor kStaffDelete = argb(0xFFE1012E);      // its delete marks
inline const QColor kAutomationRow = argb(0xFFE1012E);    // a test family's row, at 30 %
// The heartbeat charts: a minute's state and the line through them.
inline const QColor kHeartbeatUnlocked = argb(0xFF19B24A);
inline const QColor kHeartbeatLocked = argb(0xFF008CEA);
inline const QColor kHeartbeatNotLoggedIn = argb(0xFFF58F00);
inline const QColor kHeartbeatDimmed = argb(0xFFE0B400);  // a box's display off; a computer with nobody signed in
inline const QColor kHeartbeatOffline = argb(0xFFE1012E);
inline const QColor kHeartbeatLine = argb(0xFFACB5BD);
inline const QColor kIssueBlue = argb(0xFF008CEA);    // an improvement, a report under review, the votes chip
inline const QColor kIssueOrange = argb(0xFFF58F00);  // a feature request, a scheduled report
inline const QColor kIssueGreen = argb(0xFF19B24A);   // a released report
}  // namespace KitColors
