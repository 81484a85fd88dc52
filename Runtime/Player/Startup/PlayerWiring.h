#pragma once
// Connects the lower layers' hook tables to the player's own subsystems (time, manager slots, the frame
// loop's loading and graphics steps). Runs once, during engine initialisation.
void ConnectPlayerSubsystems();
