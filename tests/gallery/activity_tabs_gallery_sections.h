#pragma once

class QWidget;

// The activities page's completed and scheduled tabs, for the activities gallery page:
// each with rows of every kind it shows, and empty.
QWidget* activityTabsGalleryCompletedSection();
QWidget* activityTabsGalleryScheduledSection();
