"""What the project's tools compute, kept apart from the processes they start
so that tools/tests can check the arithmetic."""
