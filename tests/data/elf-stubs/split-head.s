@ A description cut after the imported name: the marker and the name are
@ here, the DLL name is in the next member.
	.syntax	unified
	.arm
	.text
	.globl	"theImportedSymbol"
	.globl	"WidgetResize"
	.type	"WidgetResize", %function
"theImportedSymbol":
"WidgetResize":
	bx	lr
	.size	"WidgetResize", . - "WidgetResize"
