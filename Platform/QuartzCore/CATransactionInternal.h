// CATransactionInternal.h: how layers reach the current transaction.
// Private to QuartzCore.
#pragma once

class CAAnimation;
class CALayer;

struct CATransactionState {
    // Opens an implicit transaction when none is open on this thread.
    static void ensureTransaction();
    // Records a layer whose tree the commit must lay out or display.
    static void layerNeedsCommit(CALayer* layer);
    // Records an animation a layer added, for the completion blocks of the
    // open transactions.
    static void animationAdded(CAAnimation* animation);
    // Lays out, then displays, the trees of the recorded layers.
    static void commitLayers();
};
